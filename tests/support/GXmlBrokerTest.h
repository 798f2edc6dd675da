// The fixture of tests that load exchange value objects through the XML brokers: a fresh
// persistence framework with the start-up's broker rows, exceptions shown (to a recorder),
// and the reference embedding for the day codes of dates. Header only; one thread.
#pragma once

#include <gtest/gtest.h>

#include "QUtils.h"
#include "ReferenceEmbedding.h"
#include "UiRecorder.h"
#include "gaeb/c_AvaCommonDataMapper.h"
#include "gaeb/c_GXmlProjectBroker.h"
#include "gaeb/c_GXmlWrapper.h"

namespace kwtest {

class GXmlBrokerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kw::AvaCommonDataMapperResetForTests();
        ASSERT_TRUE(kw::GXmlWrapperInitialization());
        showing_ = kw::ShowExceptions.exchange(true);
    }
    void TearDown() override
    {
        kw::ShowExceptions.store(showing_);
        kw::AvaCommonDataMapperResetForTests();
    }

    // Loads AValue from AToolbox as the framework does for alfGXml.
    static void Load(kw::IAvaPersistentInterface* AValue, kw::IGXmlDispatch* AToolbox)
    {
        AValue->SetData(AToolbox);
        AValue->SetLoadFormat(kw::TAvaLoadFormat::alfGXml);
        AValue->Load();
    }

    kw::TReferenceEmbedding embedding;
    UiRecorder ui;

private:
    bool showing_ = false;
};

}  // namespace kwtest

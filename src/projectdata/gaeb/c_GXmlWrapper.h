// The exchange value objects' start-up: registration of their brokers with both registries
// of the persistence framework, in the order of one table. Runs from the start-up list only.
#pragma once

#include <span>

#include "gaeb/c_AvaCommonDataMapper.h"

namespace kw {

// One registration: the value-object class, its record broker (nil: none) and its XML broker.
struct TGXmlBrokerRow {
    TAvaClass DataClass;
    TAvaClass DBBroker;
    TAvaClass XmlBroker;
};

// The rows the start-up step registers, in order.
std::span<const TGXmlBrokerRow> GXmlBrokerRows();

// Registers each row in order: RegisterBrokers when it has a record broker, else
// RegisterXmlBroker alone.
void RegisterGXmlBrokerRows(std::span<const TGXmlBrokerRow> ARows);

// Start-up step: registers GXmlBrokerRows(). Catches everything; false when a registration
// failed (an assertion answered with Abort).
bool GXmlWrapperInitialization() noexcept;

}  // namespace kw

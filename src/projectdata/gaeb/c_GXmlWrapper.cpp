#include "gaeb/c_GXmlWrapper.h"

#include <exception>

namespace kw {

std::span<const TGXmlBrokerRow> GXmlBrokerRows()
{
    // The value objects and their brokers join this table as they are built.
    return {};
}

void RegisterGXmlBrokerRows(std::span<const TGXmlBrokerRow> ARows)
{
    for (const TGXmlBrokerRow& row : ARows) {
        if (row.DBBroker != nullptr)
            RegisterBrokers(row.DataClass, row.DBBroker, row.XmlBroker);
        else
            RegisterXmlBroker(row.DataClass, row.XmlBroker);
    }
}

bool GXmlWrapperInitialization() noexcept
{
    try {
        RegisterGXmlBrokerRows(GXmlBrokerRows());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace kw

// Registers the stubs (server side) and proxy factories (client side) of Helvik's five
// interfaces with the COM stand-in. Call once before serving or creating remote objects.
#pragma once

namespace kw {

void RegisterHelvikMarshalling();

}  // namespace kw

// Calling a method of an interface by its position in the method table, as a caller outside
// the library does: tests of interfaces whose slot order is a contract call through it.
// Relies on the C++ ABI of g++ and clang on Linux: the first word of an interface points at
// its method table, entry n is slot n, and a method takes the object as its first argument
// (after the hidden return slot of a class-type result), as a free function with the object
// in front of the same parameters does. Header-only; any thread.
#pragma once

namespace kwtest {

// Calls slot ASlot of AInterface (the pointer of that very interface, not of the object) with
// AArgs; R and the argument types must be those the method is declared with.
template <class R, class I, class... A>
R CallSlot(I* AInterface, int ASlot, A... AArgs)
{
    using TMethod = R (*)(I*, A...);
    void* const* table = *reinterpret_cast<void* const* const*>(AInterface);
    return reinterpret_cast<TMethod>(table[ASlot])(AInterface, AArgs...);
}

}  // namespace kwtest

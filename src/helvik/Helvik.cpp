// Entry of the program Helvik.
#include <exception>

#include "HelvikProgram.h"

int main()
{
    try {
        return kw::HelvikMain();
    } catch (...) {
        return 1;
    }
}

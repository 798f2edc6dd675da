// A table as the control file sees it, for tests and the test worker: the kind letter of its
// database, its letter, and whether it was told that another process changed it.
// Header-only; single-threaded test use.
#pragma once

#include "c_ControlStream.h"

namespace kwtest {

class ControlTestTable : public kw::IControlListTable {
public:
    ControlTestTable(char kind, char letter) : kind_(kind), letter_(letter) {}
    char ControlDbKind() override { return kind_; }
    char ControlTableLetter() override { return letter_; }
    void ControlRefValueChanged() override { refValueChanged = true; }

    bool refValueChanged = false;

private:
    char kind_, letter_;
};

}  // namespace kwtest

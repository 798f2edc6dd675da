// The cascade families of the table world: per owner table the owner row and one row per child
// table its delete reaches, the children in the order the cascade deletes them. A table built
// later adds its row to the family of each owner whose cascade reaches it. One test thread.
#pragma once

#include "TableWorld.h"

namespace kwtest {

// A project of the project list (Id, running number and number "P-<id>") with its access
// right ('P', user 1), summary, special data and a document ('P', in the bill database).
const TWorldFamily& ProjectFamily();

// A bill of the bill database (Id, project number 100000 + id) with one child per table its
// delete reaches: its short texts of every kind, its exchange data, a document 'L', a text
// header 'C', a measurement sheet and an access right 'L' (user 1).
const TWorldFamily& BillFamily();

}  // namespace kwtest

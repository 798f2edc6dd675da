// A database object whose folder a test sets without opening anything, of a class its
// template's New makes again. Single-threaded test use.
#pragma once

#include <string>

#include "std_db.h"

namespace kwtest {

class TFolderDb : public kw::TStdDb {
public:
    using kw::TStdDb::TStdDb;
    kw::TStdDb* Create(const std::string& aFileName, const kw::ComPtr<kw::IAvaPathType>& aPathTyp, char aDbTyp,
                       char aDbIndexCount, std::int32_t aDbMaxIndexSize) override
    {
        return new TFolderDb(aFileName, aPathTyp, aDbTyp, aDbIndexCount, aDbMaxIndexSize);
    }
    void SetFolder(const std::string& folder) { StoreDbPath(folder); }
};

}  // namespace kwtest

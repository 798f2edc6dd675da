/*
 * Answers the short-string module properties by converting the matching option anew on every call,
 * so a change made through Options() shows in the next answer.
 */
#include "ReferenceModulInformation.h"

namespace kw {

namespace {

string255 Short(const std::string& utf8) { return string255::From(AnsiString::FromUtf8(utf8)); }

}  // namespace

string255 TReferenceModulInformation::ModuleName() { return Short(FOptions.ModuleName); }
string255 TReferenceModulInformation::OemName() { return Short(FOptions.OemName); }
string255 TReferenceModulInformation::SubFolderName() { return Short(FOptions.SubFolderName); }
string255 TReferenceModulInformation::ProductIniName() { return Short(FOptions.ProductIniName); }

}  // namespace kw

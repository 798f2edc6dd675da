/*
 * Writes an indented XML answer that lists sibling libraries with the path, version and request
 * functions of each. DLLInformation settles two folders, walks the fixed product table and feeds
 * the writer, which escapes element text through AVAEscapeText. The writer only appends and does
 * not check nesting, so an Open needs its Close, innermost first. An exception on the way discards
 * the partial text and yields the fixed error text instead.
 */
#include "c_AVAAdapter.h"

#include <array>
#include <vector>

#include "Exception.h"
#include "TorvikVersionInformation.h"
#include "c_Norvane_Typen.h"
#include "c_Norvane_Utils.h"

namespace kw {

namespace {

// Chooses the folder of a product's file: the one found for the requested Torvik version, or the
// request path with the library's own folder as fallback.
enum class TProductFolder { InstalledVersion, RequestPath };

struct TProductFunction {
    TRequestFunction Function;
    const char* Caption;
};

// Element becomes an XML tag as it stands, so it must be a valid XML name; the writer neither
// checks nor escapes it.
struct TProduct {
    const char* Element;
    const char* FileName;
    TProductFolder Folder;
    std::vector<TProductFunction> Functions;
};

// The answer's products in answer order. Holbeck's functions are listed in this order on
// purpose (not by value); Fennick is named "Fennick.DLL" here although requests load
// "Fennick_X.DLL", and Jandor is looked for in the request's folder.
const std::array<TProduct, 7>& Products() {
    // Built on the first call, which happens inside the try block of DLLInformation, so a failed
    // allocation here also ends in the error text.
    static const std::array<TProduct, 7> products = {{
        {"Fennick", "Fennick.DLL", TProductFolder::InstalledVersion,
         {{rfPositionen, "LV-Positionen"}, {rfKataloge, "Kataloge"}, {rfKatAktualisieren, "Kataloge aktualisieren"}}},
        {"STLK-Auswahl", "Jandor.DLL", TProductFolder::RequestPath,
         {{rfSTLKTree, "STLK Position auswählen"},
          {rfSTLKImport, "STLK Kataloge importieren"},
          {rfSTLKUpdate, "STLK Katalogliste updaten"}}},
        {"Garrow-budget", "Garrow.DLL", TProductFolder::RequestPath,
         {{rfGarrowKatalogdaten, "Katalogdaten"}, {rfGarrowTree, "Nabrel Übernahme"}}},
        {"Mornik", "Mornik.DLL", TProductFolder::RequestPath,
         {{rfSQLHalderData, "Datenansicht nach Übernahme"},
          {rfSQLHalderReport, "Reportdialog nach Datenübernahme"},
          {rfSQLHalderCom, "Reportdialog nach Datenübernahme über Com"}}},
        {"KelbrinFDB", "Kelbrin.DLL", TProductFolder::RequestPath,
         {{rfExportLv, "Datenübernahme eines angegebenen LVs"},
          {rfExportProject, "Datenübernahme eines komletten Projekts"},
          {rfExportStamm, "Stammdatenübernahme"}}},
        {"Holbeck", "Holbeck.DLL", TProductFolder::RequestPath,
         {{rfSQLExportCreate, "Datenübernahme eines angegebenen LVs"},
          {rfSQLExportProject, "Datenübernahme eines komletten Projekts"},
          {rfSQLExportStamm, "Stammdatenübernahme"},
          {rfSQLExportSettings, "Settings der IniDatei"}}},
        {"Lodmar", "Lodmar.DLL", TProductFolder::RequestPath,
         {{rfExportResourcen, "Datenübernahme aller String-Resourcen"}}},
    }};
    return products;
}

// Indented element writer; lines end with CR LF, two blanks per level.
class TAnswerWriter {
public:
    TAnswerWriter() { FText = "<?xml version=\"1.0\"?>"; }

    // Indents with the current depth before raising it, so children land one level deeper: at
    // depth 1 the tag gets two blanks, its children four.
    void Open(const char* AName) {
        Line();
        FText += '<';
        FText += AName;
        FText += '>';
        ++FDepth;
    }
    void Close(const char* AName) {
        // Lowered before the line starts, so the end tag lines up with its start tag.
        --FDepth;
        Line();
        FText += "</";
        FText += AName;
        FText += '>';
    }
    // Keeps start tag, value and end tag on one line, so no indentation gets into the value; the
    // depth stays unchanged.
    void Text(const char* AName, const std::string& AValue) {
        Line();
        FText += '<';
        FText += AName;
        FText += '>';
        FText += AVAEscapeText(AValue);
        FText += "</";
        FText += AName;
        FText += '>';
    }
    const std::string& Result() const { return FText; }

private:
    void Line() {
        FText += "\r\n";
        FText.append(static_cast<size_t>(FDepth) * 2, ' ');
    }

    std::string FText;
    int FDepth = 0;
};

}  // namespace

std::string AVAEscapeText(const std::string& AText) {
    std::string out;
    out.reserve(AText.size());
    for (const char ch : AText) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fall under the 0x20
        // test below; as unsigned they pass through unchanged.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;  // a literal CR would be normalised away by the reader
        default:
            if (c < 0x20 && c != '\t' && c != '\n')
                throw Exception(BridgeTextNotXmlText);
            out += ch;
        }
    }
    return out;
}

std::string TAVAAdapter::DLLInformation(const std::string& APath, const std::string& ATorvikVersion) {
    try {
        const std::string ownFile = ModuleFileName();
        const std::string requestFolder = APath.empty() ? ExtractFilePath(ownFile) : APath;
        const std::string versionFolder = InstalledVersionFolder(ATorvikVersion);

        TAnswerWriter w;
        w.Open("Norvane");
        w.Text("Filename", ownFile);
        w.Text("Version", FileVersionText(ownFile));
        w.Open("Products");
        for (const TProduct& product : Products()) {
            const std::string& folder =
                product.Folder == TProductFolder::InstalledVersion ? versionFolder : requestFolder;
            // The same path is reported and used for reading the version, so both elements speak
            // of one file.
            const std::string file = SiblingFileName(folder, product.FileName);
            w.Open(product.Element);
            w.Text("Filename", file);
            w.Text("Version", FileVersionText(file));
            w.Open("Functions");
            // The writer takes a C string and a string_view promises no terminator, hence the
            // copy; the temporary lives until Text returns.
            for (const TProductFunction& f : product.Functions)
                w.Text(std::string(RequestFunctionName(f.Function)).c_str(), f.Caption);
            w.Close("Functions");
            w.Close(product.Element);
        }
        w.Close("Products");
        w.Close("Norvane");
        return w.Result();
    } catch (...) {
        return AVAAnswerXmlError;
    }
}

}  // namespace kw

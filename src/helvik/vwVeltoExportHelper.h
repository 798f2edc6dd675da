// The O2C export object: collects coloured polygons in entities and writes them through
// the visualisation and preview libraries (one area object and one instance per entity
// with areas). Owned by one automation object, whose lock guards it; one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HalderPublicTypes.h"
#include "KWGFXTypes.h"
#include "KwGeoType.h"
#include "quentor.h"
#include "rasko.h"

namespace kw {

// Most entities an export holds.
inline constexpr std::size_t kO2cMaxEntities = 65500;
inline constexpr char kO2cGroupName[] = "GruppenName";

class TColoredPolygon {
public:
    TColoredPolygon(std::vector<HalderPublicTypes::TPoint3d> vertices, TARGB color)
        : FVertices(std::move(vertices)), FColor(color)
    {
    }
    const std::vector<HalderPublicTypes::TPoint3d>& Vertices() const { return FVertices; }
    TARGB Color() const { return FColor; }

private:
    std::vector<HalderPublicTypes::TPoint3d> FVertices;
    TARGB FColor;
};

class TMultiPolygonEntity {
public:
    void AddPolygon(std::unique_ptr<TColoredPolygon> Polygon) { FPolygonList.push_back(std::move(Polygon)); }
    const std::vector<std::unique_ptr<TColoredPolygon>>& GetPolygonList() const { return FPolygonList; }

private:
    std::vector<std::unique_ptr<TColoredPolygon>> FPolygonList;
};

// The materials of one export, one per colour (the TARGB read as a 32-bit number).
class TColorManager {
public:
    // The cached material of color, or a new one made by CreateMaterial.
    MAT_TYP* GetColorObject(TARGB color);

private:
    MAT_TYP* CreateMaterial(TARGB color);
    std::map<uint32_t, std::unique_ptr<MAT_TYP>> FColors;
};

// A reusable raw buffer; its contents are undefined after it grows.
class TDYNARRAY {
public:
    TDYNARRAY() = default;
    ~TDYNARRAY();
    TDYNARRAY(const TDYNARRAY&) = delete;
    TDYNARRAY& operator=(const TDYNARRAY&) = delete;

    // The buffer unchanged when it holds elements already or size <= 0; otherwise a new
    // one of elements * size bytes. Raises std::bad_alloc when it cannot be had.
    void* getarray(std::size_t elements, int64_t size);

private:
    void* m_memory = nullptr;
    std::size_t m_elements = 0;
};

class TO2cHelper {
public:
    // Creates and opens both bindings (boxes on failure), the group block and the matrix.
    TO2cHelper();
    ~TO2cHelper();
    TO2cHelper(const TO2cHelper&) = delete;
    TO2cHelper& operator=(const TO2cHelper&) = delete;

    // Appends an empty entity; at kO2cMaxEntities the last one is freed first.
    void NewEntity();
    // Unpacks the three arrays (exact sizes) and adds one polygon per packet to the last
    // entity: packet i takes the next packet[i] points (fewer at the end) and colour i.
    // Refused before anything is added: fewer colours than packets, a negative packet
    // size, no entity yet.
    void AddPolygons(const VARIANT* PointArrayBuffer, int32_t PointArraySize, const VARIANT* PacketSizeArrayBuffer,
                     int32_t PacketSizeArraySize, const VARIANT* ColorArrayBuffer, int32_t ColorArraySize);
    // Writes the entities with areas to fileName (8-bit, system code page) and deletes the
    // instances and objects made for it; the result of the preview library's export. An
    // unbound export raises EDllCase.
    bool ExportToFile(const std::string& fileName);

    std::size_t EntityCount() const { return FEntityList.size(); }
    const TMultiPolygonEntity& Entity(std::size_t i) const { return *FEntityList.at(i); }

private:
    void AddColoredPolygon(TARGB color, std::vector<HalderPublicTypes::TPoint3d> points);

    TQuentor FDLLQuentor;
    TRasko FDLLRasko;
    void* FO2C_Area = nullptr;
    MAT_44 FMatrix{};
    std::unique_ptr<GROUP_TYP> FGruppen;
    std::vector<std::unique_ptr<TMultiPolygonEntity>> FEntityList;
};

}  // namespace kw

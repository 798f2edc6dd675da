/*
 * Collects coloured polygons per entity and turns them into library objects when a file is
 * written. AddPolygons cuts flat arrays into polygons of the last entity, so NewEntity has to come
 * first. ExportToFile then builds one area object per entity, wraps it in an instance, and hands
 * all instances to the preview library in a single call. Materials, scratch buffers and library
 * objects live only for that call, while the bindings, the group block and the matrix last as long
 * as the helper.
 */
#include "vwVeltoExportHelper.h"

#include <cstdlib>
#include <new>

#include "Format.h"
#include "WrapperBuffers.h"

namespace kw {

namespace {

using HalderPublicTypes::TPoint3d;

// True is -1, with all bits set, not 1.
constexpr LM_BOOL16 kTrue16 = -1;
constexpr LM_BOOL16 kFalse16 = 0;
// Material constants of a colour.
constexpr float kMaterialKa = 0.5f, kMaterialKd = 0.4f, kMaterialKs = 0.1f;
constexpr uint32_t kMaterialFlags = 16;
// Arguments of a new area object.
constexpr float kMinPointDistance = 0.0f, kSharpAngle = 90.0f;

// The field and the text given to BoundOrRaise come from the same token, so they cannot drift
// apart: lmDelObj yields FlmDelObj and "lmDelObj".
#define O2C_EXPORT(binding, name) BoundOrRaise((binding).F##name, #name)

}  // namespace

// --- materials --------------------------------------------------------------------------

MAT_TYP* TColorManager::GetColorObject(TARGB color)
{
    const auto it = FColors.find(color.AsInt());
    return it != FColors.end() ? it->second.get() : CreateMaterial(color);
}

MAT_TYP* TColorManager::CreateMaterial(TARGB color)
{
    auto material = std::make_unique<MAT_TYP>();
    // Channels of 0 to 255 become 0.0 to 1.0; 128 gives about 0.502. Dividing by 255.0 avoids an
    // integer division, which would leave only 0 and 1.
    const COLOR_RGB rgb{static_cast<float>(color.r / 255.0), static_cast<float>(color.g / 255.0),
                        static_cast<float>(color.b / 255.0)};
    material->Od = rgb;
    material->Os = rgb;
    material->Alf = static_cast<float>(color.a / 255.0);
    material->Ka = kMaterialKa;
    material->Kd = kMaterialKd;
    material->Ks = kMaterialKs;
    material->Flags = kMaterialFlags;
    // The address is taken before the move. The map owns the material through a pointer, so the
    // address stays valid while further colours are added, until the manager is destroyed.
    MAT_TYP* result = material.get();
    FColors[color.AsInt()] = std::move(material);
    return result;
}

// --- buffer -----------------------------------------------------------------------------

TDYNARRAY::~TDYNARRAY()
{
    std::free(m_memory);
}

void* TDYNARRAY::getarray(std::size_t elements, int64_t size)
{
    // Capacity is counted in elements, not bytes, so one buffer must be used with the same element
    // size throughout. A request for 0 elements on a fresh buffer returns null.
    if (m_elements >= elements || size <= 0) return m_memory;
    // The old block is released and both members are reset before the allocation, so a failure
    // leaves an empty buffer and the destructor does not free the block twice.
    std::free(m_memory);
    m_memory = nullptr;
    m_elements = 0;
    m_memory = std::malloc(elements * static_cast<std::size_t>(size));
    if (m_memory == nullptr) throw std::bad_alloc();
    m_elements = elements;
    return m_memory;
}

// --- the export -------------------------------------------------------------------------

TO2cHelper::TO2cHelper()
{
    FDLLQuentor.Open();
    FDLLRasko.Open();
    FGruppen = std::make_unique<GROUP_TYP>();
    FGruppen->bVisible = kFalse16;
    FGruppen->bKeineFolien = kTrue16;
    // The loop stops before the ending zero of the name and relies on the block having been zeroed
    // when it was made.
    for (std::size_t i = 0; kO2cGroupName[i] != 0; ++i) FGruppen->szBezeichnung[i] = kO2cGroupName[i];
    SetIdentityMatrix(FMatrix);
}

TO2cHelper::~TO2cHelper()
{
    FDLLQuentor.Close();
    FDLLRasko.Close();
}

void TO2cHelper::NewEntity()
{
    // The entity taken out at the limit is not exported any more, so it is freed.
    if (FEntityList.size() >= kO2cMaxEntities) FEntityList.pop_back();
    FEntityList.push_back(std::make_unique<TMultiPolygonEntity>());
}

void TO2cHelper::AddPolygons(const VARIANT* PointArrayBuffer, int32_t PointArraySize,
                             const VARIANT* PacketSizeArrayBuffer, int32_t PacketSizeArraySize,
                             const VARIANT* ColorArrayBuffer, int32_t ColorArraySize)
{
    const auto points = ArrayFrom<TPoint3d>(PointArrayBuffer, PointArraySize);
    const auto packets = ArrayFrom<int32_t>(PacketSizeArrayBuffer, PacketSizeArraySize);
    const auto colors = ArrayFrom<TARGB>(ColorArrayBuffer, ColorArraySize);
    if (colors.size() < packets.size())
        throw EOleSysError(kO2cFewerColours, E_INVALIDARG);
    for (int32_t size : packets)
        if (size < 0) throw EOleSysError(kO2cNegativePacket, E_INVALIDARG);
    // The index -1 in the message is the last position of an empty list. Without packets the call
    // adds nothing and needs no entity.
    if (!packets.empty() && FEntityList.empty())
        throw EDllCase(Format("List index out of bounds (%d)", {int64_t{-1}}));
    std::size_t start = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        // With 10 points and packets 4, 4, 4 the polygons get 4, 4 and 2 points. A packet after
        // the last point gives a polygon without vertices, and points beyond the sum of the
        // packets are ignored.
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(packets[i]), points.size() - start);
        AddColoredPolygon(colors[i], std::vector<TPoint3d>(points.begin() + static_cast<std::ptrdiff_t>(start),
                                                           points.begin() + static_cast<std::ptrdiff_t>(start + take)));
        start += take;
    }
}

void TO2cHelper::AddColoredPolygon(TARGB color, std::vector<TPoint3d> points)
{
    FEntityList.back()->AddPolygon(std::make_unique<TColoredPolygon>(std::move(points), color));
}

bool TO2cHelper::ExportToFile(const std::string& fileName)
{
    // All exports are fetched before anything is built, so an unbound one raises while there is
    // nothing to delete yet.
    const auto beginArea = O2C_EXPORT(FDLLQuentor, lmBeginAreaObj);
    const auto addPolygon = O2C_EXPORT(FDLLQuentor, lmAreaObjAddPol);
    const auto endArea = O2C_EXPORT(FDLLQuentor, lmEndAreaObj);
    const auto makeInstance = O2C_EXPORT(FDLLQuentor, lmMakeIObj);
    const auto deleteInstance = O2C_EXPORT(FDLLQuentor, lmDelIObj);
    const auto deleteObject = O2C_EXPORT(FDLLQuentor, lmDelObj);
    const auto exportFile = O2C_EXPORT(FDLLRasko, ExportO2C_NoDialog);

    // Locals are destroyed in reverse order, so the materials and buffers declared here outlive
    // the clean-up of the objects that were built from them.
    TColorManager colors;
    TDYNARRAY contours, counts, pointBuffer;
    std::vector<PVOBJ_TYP> instances(FEntityList.size());
    std::vector<void*> objects(FEntityList.size());
    std::size_t k = 0;
    // Instances and objects go again on every path, also when a call raises.
    struct TCleanUp {
        const TlmDelIObj& DeleteInstance;
        const TlmDelObj& DeleteObject;
        std::vector<PVOBJ_TYP>& Instances;
        std::vector<void*>& Objects;
        const std::size_t& Made;
        // Made refers to k, so the destructor sees the count reached at the time of leaving. Each
        // instance is deleted before the object it was made from.
        ~TCleanUp()
        {
            for (std::size_t i = 0; i < Made; ++i) {
                uint32_t remaining = 0;
                if (Instances[i].theObj != nullptr) DeleteInstance(&Instances[i].theObj, &remaining);
                if (Objects[i] != nullptr) DeleteObject(&Objects[i]);
            }
        }
    } cleanUp{deleteInstance, deleteObject, instances, objects, k};

    for (const auto& entity : FEntityList) {
        beginArea(kMinPointDistance, kSharpAngle, &FO2C_Area);
        for (const auto& polygon : entity->GetPolygonList()) {
            const auto& vertices = polygon->Vertices();
            // The same buffer is refilled for the next polygon, so the pointers in record are good
            // only for this one addPolygon call.
            auto* pnts = static_cast<LM_AREAOBJ_PNT_TYP*>(pointBuffer.getarray(vertices.size(), sizeof(LM_AREAOBJ_PNT_TYP)));
            for (std::size_t i = 0; i < vertices.size(); ++i)
                pnts[i] = LM_AREAOBJ_PNT_TYP{static_cast<float>(vertices[i].x), static_cast<float>(vertices[i].y),
                                             static_cast<float>(vertices[i].z), 0.0f, 0.0f};
            auto* contour = static_cast<LM_AREAOBJ_PNT_TYP**>(contours.getarray(1, sizeof(LM_AREAOBJ_PNT_TYP*)));
            auto* count = static_cast<int32_t*>(counts.getarray(1, sizeof(int32_t)));
            contour[0] = pnts;
            count[0] = static_cast<int32_t>(vertices.size());
            LM_AREAOBJ_POL_TYP record{1, contour, count};
            addPolygon(FO2C_Area, nullptr, &record, kTrue16, colors.GetColorObject(polygon->Color()), nullptr);
        }
        void* object = nullptr;
        LM_SLAP_INFO_TYP info{};
        endArea(FO2C_Area, &object, &info);
        // Entities without areas take no slot, which keeps the arrays dense for the export: if the
        // second of three entities has none, slots 0 and 1 are filled and k ends at 2.
        if (info.NoOfAreas != 0) {
            objects[k] = object;
            makeInstance(object, nullptr, nullptr, 0, 0, kTrue16, kFalse16, &FMatrix.m[0][0], &instances[k].theObj);
            instances[k].lGroupIndex = 0;
            ++k;
        }
    }
    // The export finishes before cleanUp runs, so the instances still exist while the file is
    // written.
    return exportFile(static_cast<int32_t>(k), instances.data(), 1, FGruppen.get(), fileName.c_str()) != 0;
}

#undef O2C_EXPORT

}  // namespace kw

/*
 * Turns OBJ text into a model in one pass over its lines. CImporter gathers positions, texture
 * coordinates, normals, pictures and the current object name and material as the lines go by, and
 * a face line adds triangles to the build kept for that name and material. A face is resolved
 * against the lists as they stand, so its data must come before it. Pictures are looked up only in
 * Finish, which runs once after the last line, so a library may follow the faces that use it.
 */
#include "modelpack/obj_import.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace modelpack {

namespace {

constexpr float kFileUnitsPerMetre = 39.37008f;

// One corner of a face as 0-based indices into the importer's lists. For uv and normal, -1 means
// the face gave none; a position is required, so it is set once the corner has resolved.
struct SCorner {
    int32_t position = -1;
    int32_t uv = -1;
    int32_t normal = -1;
};

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A 1-based index, or a negative one counted back from the end of the list.
bool ResolveIndex(const std::string& text, size_t listSize, int32_t& index)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole word must be a number, so "3x" is refused, and so is 0, because OBJ counts from 1.
    if (*end != '\0' || value == 0) {
        return false;
    }
    // In a list of 8, "1" gives 0, "8" gives 7 and "-1" also gives 7; "9" and "-9" fall outside
    // and are refused below.
    const long resolved = value > 0 ? value - 1 : static_cast<long>(listSize) + value;
    if (resolved < 0 || resolved >= static_cast<long>(listSize)) {
        return false;
    }
    index = static_cast<int32_t>(resolved);
    return true;
}

// Reads the needed values, then as many optional ones as follow. A missing optional value is no
// error, so the caller fills its slot beforehand: "vt 0.5" leaves v at 0. Words after the last
// value are ignored.
bool ParseFloats(std::istringstream& in, float* values, int32_t need, int32_t optional)
{
    for (int32_t i = 0; i < need + optional; ++i) {
        if (!(in >> values[i])) {
            if (i < need) {
                return false;
            }
            in.clear();
            break;
        }
    }
    return true;
}

// The material names a "mtllib" file gives its "map_Kd" pictures.
void ReadMaterialLibrary(const std::string& text, std::map<std::string, std::string>& pictures)
{
    std::istringstream lines(text);
    std::string line, current;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string keyword;
        in >> keyword;
        if (keyword == "newmtl") {
            std::getline(in, current);
            current = Trim(current);
        } else if (keyword == "map_Kd" && !current.empty()) {
            std::string picture;
            std::getline(in, picture);
            picture = Trim(picture);
            // Options come before the file name; the name is the last word.
            const size_t space = picture.find_last_of(" \t");
            if (space != std::string::npos) {
                picture = picture.substr(space + 1);
            }
            // Pictures are stored with backslashes: "-s 1 1 1 tex/wood.png" is first cut to
            // "tex/wood.png" and then becomes "tex\wood.png".
            std::replace(picture.begin(), picture.end(), '/', '\\');
            // The map is shared by the libraries of one import, so the last picture read for a
            // material name wins.
            pictures[current] = picture;
        }
    }
}

// Holds the state of one import. The reader and the error string are kept by reference, so both
// must outlive the importer.
class CImporter {
public:
    CImporter(const ObjFileReader& readFile, std::string& error) : m_readFile(readFile), m_error(error) {}

    bool Fail(size_t line, const std::string& what)
    {
        m_error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    bool Line(size_t number, const std::string& line)
    {
        std::istringstream in(line);
        std::string keyword;
        // Blank lines and comments are passed over here; a keyword that matches no branch below is
        // ignored without an error.
        if (!(in >> keyword) || keyword[0] == '#') {
            return true;
        }
        if (keyword == "v") {
            float p[3];
            if (!ParseFloats(in, p, 3, 0)) {
                return Fail(number, "a position needs x, y and z");
            }
            // "v 1 0 2" becomes (39.37008, 0, -78.74016). Subtracting from 0 instead of negating
            // keeps a zero z positive.
            m_positions.push_back(
                {p[0] * kFileUnitsPerMetre, p[1] * kFileUnitsPerMetre, 0.0f - p[2] * kFileUnitsPerMetre});
        } else if (keyword == "vt") {
            float t[2] = {0.0f, 0.0f};
            if (!ParseFloats(in, t, 1, 1)) {
                return Fail(number, "a texture coordinate needs u");
            }
            // v = 0.25 is stored as 0.75, and a missing v, read as 0, as 1.
            m_uvs.push_back({t[0], 1.0f - t[1]});
        } else if (keyword == "vn") {
            float n[3];
            if (!ParseFloats(in, n, 3, 0)) {
                return Fail(number, "a normal needs x, y and z");
            }
            m_normals.push_back({n[0], n[1], 0.0f - n[2]});  // no negative zero for a flat z
        } else if (keyword == "o") {
            std::getline(in, m_objectName);
            m_objectName = Trim(m_objectName);
        } else if (keyword == "usemtl") {
            std::string name;
            std::getline(in, name);
            // The material gets its number here, before any face, so one that no face uses still
            // reaches the model.
            m_material = MaterialIndex(Trim(name));
        } else if (keyword == "mtllib") {
            std::string name;
            std::getline(in, name);
            std::string text;
            if (!m_readFile(Trim(name), text)) {
                return Fail(number, "cannot read the material library " + Trim(name));
            }
            ReadMaterialLibrary(text, m_pictures);
        } else if (keyword == "f") {
            return Face(number, in);
        }
        return true;
    }

    // Splits each word at its slashes: "7/2/5" gives position, uv and normal, "7//5" has no uv,
    // and "7/2" and "7" have no normal. The empty parts keep their -1.
    bool Face(size_t number, std::istringstream& in)
    {
        std::vector<SCorner> corners;
        std::string word;
        while (in >> word) {
            SCorner corner;
            const size_t slash1 = word.find('/');
            const size_t slash2 =
                slash1 == std::string::npos ? std::string::npos : word.find('/', slash1 + 1);
            const std::string p = word.substr(0, slash1);
            const std::string t =
                slash1 == std::string::npos
                    ? ""
                    : word.substr(slash1 + 1,
                                  slash2 == std::string::npos ? std::string::npos : slash2 - slash1 - 1);
            const std::string n = slash2 == std::string::npos ? "" : word.substr(slash2 + 1);
            if (!ResolveIndex(p, m_positions.size(), corner.position) ||
                (!t.empty() && !ResolveIndex(t, m_uvs.size(), corner.uv)) ||
                (!n.empty() && !ResolveIndex(n, m_normals.size(), corner.normal))) {
                return Fail(number, "a face index lies outside its list: " + word);
            }
            corners.push_back(corner);
        }
        if (corners.size() < 3) {
            return Fail(number, "a face needs three corners");
        }
        // Looked up only once all corners have resolved, so a refused face leaves no empty object
        // behind.
        SObjectBuild& object = ObjectFor();
        // A fan around the first corner: a quad 0 1 2 3 gives the triangles (0, 2, 1) and (0, 3,
        // 2).
        for (size_t i = 1; i + 1 < corners.size(); ++i) {
            // Mirrored z: the corners run the other way.
            AddTriangle(object, {corners[0], corners[i + 1], corners[i]});
        }
        return true;
    }

    void Finish(SModel& model)
    {
        model = SModel{};
        model.version = 4;
        // Without any "usemtl" the objects carry material 0, so one plain material is added for
        // that index to name.
        if (m_materialNames.empty()) {
            model.materials.push_back(SMaterial{"material", 0, {}, {}});
        }
        for (const std::string& name : m_materialNames) {
            SMaterial material{name, 0, {}, {}};
            const auto picture = m_pictures.find(name);
            if (picture != m_pictures.end()) {
                material.textures.push_back(STexture{picture->second, 1, 1.0f, 1.0f});
            }
            model.materials.push_back(std::move(material));
        }
        for (SObjectBuild& build : m_objects) {
            // Corners without a texture coordinate keep uv index 0. When no corner of the object
            // had one, this single entry gives that index something to point at.
            if (build.object.uv1.empty()) {
                build.object.uv1.push_back({0.0f, 0.0f});
            }
            model.objects.push_back(std::move(build.object));
        }
    }

private:
    // An object in the making. The two maps lead from an index in the file's lists to the index in
    // this object's own lists, so the object holds just the positions and coordinates its faces
    // use, once for each file index.
    struct SObjectBuild {
        std::string name;
        int32_t material = 0;
        SObject object;
        std::map<int32_t, uint32_t> vertexOf;
        std::map<int32_t, uint32_t> uvOf;
    };

    // Numbers names in order of first use. Finish writes the materials in the same order, so the
    // numbers stored in objects stay right.
    int32_t MaterialIndex(const std::string& name)
    {
        const auto found = std::find(m_materialNames.begin(), m_materialNames.end(), name);
        if (found != m_materialNames.end()) {
            return static_cast<int32_t>(found - m_materialNames.begin());
        }
        m_materialNames.push_back(name);
        return static_cast<int32_t>(m_materialNames.size() - 1);
    }

    // Finds the build for the current name and material, or starts one; going back to an earlier
    // pair carries on its old object. The reference points into m_objects, so it must not be kept
    // across another call, which may move the elements.
    SObjectBuild& ObjectFor()
    {
        const std::string name = m_objectName.empty() ? "mesh" : m_objectName;
        for (SObjectBuild& build : m_objects) {
            if (build.name == name && build.material == m_material) {
                return build;
            }
        }
        SObjectBuild build;
        build.name = name;
        build.material = m_material;
        build.object.name = name;
        build.object.material = static_cast<uint32_t>(m_material);
        m_objects.push_back(std::move(build));
        return m_objects.back();
    }

    void AddTriangle(SObjectBuild& build, const std::array<SCorner, 3>& corners)
    {
        SObject& object = build.object;
        SFace face;
        for (size_t c = 0; c < 3; ++c) {
            // The size offered is the next free index, and emplace keeps the old one when the
            // position is known: file positions 5, 9, 5 become vertices 0, 1, 0.
            auto [vertex, newVertex] =
                build.vertexOf.emplace(corners[c].position, static_cast<uint32_t>(object.vertices.size()));
            if (newVertex) {
                object.vertices.push_back({m_positions[static_cast<size_t>(corners[c].position)], {}});
            }
            face.vertex[c] = vertex->second;
            if (corners[c].uv >= 0) {
                auto [uv, newUV] =
                    build.uvOf.emplace(corners[c].uv, static_cast<uint32_t>(object.uv1.size()));
                if (newUV) {
                    object.uv1.push_back(m_uvs[static_cast<size_t>(corners[c].uv)]);
                }
                face.uv1[c] = uv->second;
            }
        }
        // The OBJ face's own normal, mirrored: its corners are already turned round here.
        const std::array<float, 3> flat =
            TriangleNormal(object.vertices[face.vertex[0]].position, object.vertices[face.vertex[2]].position,
                           object.vertices[face.vertex[1]].position);
        for (size_t c = 0; c < 3; ++c) {
            // Chosen corner by corner, so one face may mix normals from the file with the flat
            // one. File normals are used at the length they were given.
            const std::array<float, 3>& n =
                corners[c].normal >= 0 ? m_normals[static_cast<size_t>(corners[c].normal)] : flat;
            for (size_t i = 0; i < 3; ++i) {
                face.normal[3 * c + i] = n[i];
            }
        }
        object.faces.push_back(face);
    }

    const ObjFileReader& m_readFile;
    std::string& m_error;
    std::vector<std::array<float, 3>> m_positions;
    std::vector<std::array<float, 2>> m_uvs;
    std::vector<std::array<float, 3>> m_normals;
    std::vector<std::string> m_materialNames;
    std::map<std::string, std::string> m_pictures;
    std::string m_objectName;
    int32_t m_material = 0;
    std::vector<SObjectBuild> m_objects;
};

}  // namespace

bool ImportObj(const std::string& text, const ObjFileReader& readFile, SModel& model, std::string& error)
{
    error.clear();
    CImporter importer(readFile, error);
    std::istringstream lines(text);
    std::string line;
    size_t number = 0;
    // A carriage return left at a line's end does no harm: the stream reads treat it as white
    // space and Trim cuts it from names.
    while (std::getline(lines, line)) {
        if (!importer.Line(++number, line)) {
            return false;
        }
    }
    // The caller's model is replaced only here, so an error on a line leaves it as it was; text
    // without faces still replaces it before the result is false.
    importer.Finish(model);
    if (model.objects.empty()) {
        error = "the file has no faces";
        return false;
    }
    return true;
}

}  // namespace modelpack

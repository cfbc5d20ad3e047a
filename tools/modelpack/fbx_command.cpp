/*
 * Converts a model file to an ASCII FBX document. The options are read first into an instance,
 * then the model is loaded and its own scale and offset join that instance as a matrix, and the
 * exporter turns the two into text. The output is opened only once that text is complete, so an
 * earlier failure leaves an existing file alone. Each failure returns false with a reason in
 * error.
 */
#include "modelpack/fbx_command.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "base/interface_ptr.h"
#include "engine3d/core/geometry3d.h"
#include "engine3d/models/fbx_export.h"
#include "engine3d/models/poly_data.h"
#include "modelpack/shape_textures.h"

namespace modelpack {

namespace {

// Three finite numbers separated by commas.
bool ParseTriple(const std::string& text, std::array<float, 3>& out)
{
    // Reading with >> skips blanks, so "1, 2, 3" is accepted as well as "1,2,3".
    std::istringstream in(text);
    char comma1 = 0;
    char comma2 = 0;
    if (!(in >> out[0] >> comma1 >> out[1] >> comma2 >> out[2]) || comma1 != ',' || comma2 != ',') {
        return false;
    }
    in >> std::ws;
    // Only blanks may follow the third number: "1,2,3 " passes and "1,2,3,4" does not.
    return in.eof() && std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

bool ParseInstanceNumber(const std::string& text, int32_t& out)
{
    size_t used = 0;
    try {
        const long value = std::stol(text, &used);
        // used counts the characters stol took, so "12x" gives 2 of 3 and is refused. stol throws
        // when there is no number or it does not fit a long; the INT32_MAX test matters where long
        // has 64 bits.
        if (used != text.size() || value < 0 || value > INT32_MAX) {
            return false;
        }
        out = static_cast<int32_t>(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool FbxCommand(const std::vector<std::string>& args, std::string& error)
{
    if (args.size() < 2) {
        error = "fbx needs IN.pol and OUT.fbx";
        return false;
    }
    const std::string& polPath = args[0];
    const std::string& fbxPath = args[1];
    // "a/box.pol" gives the name "box" unless --name replaces it.
    std::string name = std::filesystem::path(polPath).stem().string();
    lumboengine::SFbxInstance instance;
    // Kept apart from the instance, which holds a rotation matrix that is built from all three
    // angles after the options are read.
    std::array<float, 3> angles{};
    for (size_t i = 2; i < args.size(); i += 2) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) {
            error = option + " needs a value";
            return false;
        }
        const std::string& value = args[i + 1];
        std::array<float, 3> triple{};
        bool good = true;
        if (option == "--position" || option == "--scale" || option == "--angles") {
            // The triple is stored before good is tested, but a failed parse returns below, so it
            // never reaches the exporter.
            good = ParseTriple(value, triple);
            const math3d::SVector3 vector{triple[0], triple[1], triple[2]};
            if (option == "--position") {
                instance.position = vector;
            } else if (option == "--scale") {
                instance.scale = vector;
            } else {
                angles = triple;
            }
        } else if (option == "--name") {
            name = value;
        } else if (option == "--instance") {
            good = ParseInstanceNumber(value, instance.number);
        } else {
            error = "unknown option " + option;
            return false;
        }
        if (!good) {
            error = "bad value for " + option + ": " + value;
            return false;
        }
    }
    instance.rotationMatrix = lumboengine::InstanceRotationMatrix(angles[0], angles[1], angles[2]);

    std::ifstream in(polPath, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file passes this test, as reading it is no stream error; the bytes.empty() test
    // below refuses it.
    if (!in.is_open() || in.bad()) {
        error = "cannot read " + polPath;
        return false;
    }
    CShapeOnlyTextures textures;
    common::CInterfacePtr<lumboengine::CPolyData> poly(new lumboengine::CPolyData(name, nullptr));
    if (bytes.empty() || !poly->Load(bytes.data(), bytes.size(), nullptr, polPath, textures, false)) {
        error = polPath + ": the model does not load";
        return false;
    }
    // The model's own scale and offset, as an instance applies them.
    instance.modelMatrix = math3d::SMatrix44::Multiply(
        math3d::SMatrix44::Scaling(poly->scale, poly->scale, poly->scale),
        math3d::SMatrix44::Translation(poly->offset[0], poly->offset[1], poly->offset[2]));

    const std::string document = lumboengine::WriteFbxAscii(poly.Get(), instance);
    std::ofstream out(fbxPath, std::ios::binary | std::ios::trunc);
    out << document;
    // Closing flushes the buffered text, so a failure in the last write shows in the test that
    // follows.
    out.close();
    if (!out) {
        error = "cannot write " + fbxPath;
        return false;
    }
    return true;
}

}  // namespace modelpack

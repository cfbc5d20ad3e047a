/*
 * Builds the text of an ASCII FBX document for one instance of a model by joining fixed blocks
 * with the few parts that vary: the vertex values, the polygon indices, the model name and the
 * translation. WriteFbxAscii works the model matrix, the scale and the rotation into the vertices
 * and leaves only the position to the model node. The blocks are cut exactly where a value goes,
 * often in the middle of a line, so they fit together only in the order in which WriteFbxAscii
 * appends them. The result is returned as a string; nothing is saved here.
 */
#include "engine3d/models/fbx_export.h"

#include <vector>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "engine3d/models/poly_data.h"

using namespace sjis::literals;

namespace lumboengine {

namespace {

// The document's text between the parts that vary, as the modelling tool that
// first wrote it laid it out (dates and object numbers included, so every export
// of a model is the same text).

// Header, global settings, documents, references, definitions and the geometry up to its vertex count.
constexpr const char kUpToVertexCount[] =
    "; FBX 7.4.0 project file\n"
    "\n"
    "FBXHeaderExtension:  {\n"
    "\tFBXHeaderVersion: 1003\n"
    "\tFBXVersion: 7400\n"
    "\tCreationTimeStamp:  {\n"
    "\t\tVersion: 1000\n"
    "\t\tYear: 2017\n"
    "\t\tMonth: 11\n"
    "\t\tDay: 27\n"
    "\t\tHour: 10\n"
    "\t\tMinute: 27\n"
    "\t\tSecond: 46\n"
    "\t\tMillisecond: 177\n"
    "\t}\n"
    "\tCreator: \"FBX SDK/FBX Plugins version 2016.0\"\n"
    "\tSceneInfo: \"SceneInfo::GlobalInfo\", \"UserData\" {\n"
    "\t\tType: \"UserData\"\n"
    "\t\tVersion: 100\n"
    "\t\tMetaData:  {\n"
    "\t\t\tVersion: 100\n"
    "\t\t\tTitle: \"\"\n"
    "\t\t\tSubject: \"\"\n"
    "\t\t\tAuthor: \"\"\n"
    "\t\t\tKeywords: \"\"\n"
    "\t\t\tRevision: \"\"\n"
    "\t\t\tComment: \"\"\n"
    "\t\t}\n"
    "\t\tProperties70:  {\n"
    "\t\t\tP: \"DocumentUrl\", \"KString\", \"Url\", \"\", \"\"\n"
    "\t\t\tP: \"SrcDocumentUrl\", \"KString\", \"Url\", \"\", \"\"\n"
    "\t\t\tP: \"Original\", \"Compound\", \"\", \"\"\n"
    "\t\t\tP: \"Original|ApplicationVendor\", \"KString\", \"\", \"\", \"Autodesk\"\n"
    "\t\t\tP: \"Original|ApplicationName\", \"KString\", \"\", \"\", \"3ds Max\"\n"
    "\t\t\tP: \"Original|ApplicationVersion\", \"KString\", \"\", \"\", \"2014\"\n"
    "\t\t\tP: \"Original|DateTime_GMT\", \"DateTime\", \"\", \"\", \"27/11/2017 01:27:46.176\"\n"
    "\t\t\tP: \"Original|FileName\", \"KString\", \"\", \"\", \"\"\n"
    "\t\t\tP: \"LastSaved\", \"Compound\", \"\", \"\"\n"
    "\t\t\tP: \"LastSaved|ApplicationVendor\", \"KString\", \"\", \"\", \"Autodesk\"\n"
    "\t\t\tP: \"LastSaved|ApplicationName\", \"KString\", \"\", \"\", \"3ds Max\"\n"
    "\t\t\tP: \"LastSaved|ApplicationVersion\", \"KString\", \"\", \"\", \"2014\"\n"
    "\t\t\tP: \"LastSaved|DateTime_GMT\", \"DateTime\", \"\", \"\", \"27/11/2017 01:27:46.176\"\n"
    "\t\t}\n"
    "\t}\n"
    "}\n"
    "GlobalSettings:  {\n"
    "\tVersion: 1000\n"
    "\tProperties70:  {\n"
    "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",1\n"
    "\t\tP: \"UpAxisSign\", \"int\", \"Integer\", \"\",1\n"
    "\t\tP: \"FrontAxis\", \"int\", \"Integer\", \"\",2\n"
    "\t\tP: \"FrontAxisSign\", \"int\", \"Integer\", \"\",1\n"
    "\t\tP: \"CoordAxis\", \"int\", \"Integer\", \"\",0\n"
    "\t\tP: \"CoordAxisSign\", \"int\", \"Integer\", \"\",1\n"
    "\t\tP: \"OriginalUpAxis\", \"int\", \"Integer\", \"\",2\n"
    "\t\tP: \"OriginalUpAxisSign\", \"int\", \"Integer\", \"\",1\n"
    "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n"
    "\t\tP: \"OriginalUnitScaleFactor\", \"double\", \"Number\", \"\",1\n"
    "\t\tP: \"AmbientColor\", \"ColorRGB\", \"Color\", \"\",0,0,0\n"
    "\t\tP: \"DefaultCamera\", \"KString\", \"\", \"\", \"Producer Top\"\n"
    "\t\tP: \"TimeMode\", \"enum\", \"\", \"\",6\n"
    "\t\tP: \"TimeProtocol\", \"enum\", \"\", \"\",2\n"
    "\t\tP: \"SnapOnFrameMode\", \"enum\", \"\", \"\",0\n"
    "\t\tP: \"TimeSpanStart\", \"KTime\", \"Time\", \"\",0\n"
    "\t\tP: \"TimeSpanStop\", \"KTime\", \"Time\", \"\",153953860000\n"
    "\t\tP: \"CustomFrameRate\", \"double\", \"Number\", \"\",-1\n"
    "\t\tP: \"TimeMarker\", \"Compound\", \"\", \"\"\n"
    "\t\tP: \"CurrentTimeMarker\", \"int\", \"Integer\", \"\",-1\n"
    "\t}\n"
    "}\n"
    "\n"
    "; Documents Description\n"
    ";------------------------------------------------------------------\n"
    "\n"
    "Documents:  {\n"
    "\tCount: 1\n"
    "\tDocument: 1749931120, \"\", \"Scene\" {\n"
    "\t\tProperties70:  {\n"
    "\t\t\tP: \"SourceObject\", \"object\", \"\", \"\"\n"
    "\t\t\tP: \"ActiveAnimStackName\", \"KString\", \"\", \"\", \"\"\n"
    "\t\t}\n"
    "\t\tRootNode: 0\n"
    "\t}\n"
    "}\n"
    "\n"
    "; Document References\n"
    ";------------------------------------------------------------------\n"
    "\n"
    "References:  {\n"
    "}\n"
    "\n"
    "; Object definitions\n"
    ";------------------------------------------------------------------\n"
    "\n"
    "Definitions:  {\n"
    "\tVersion: 100\n"
    "\tCount: 5\n"
    "\tObjectType: \"GlobalSettings\" {\n"
    "\t\tCount: 1\n"
    "\t}\n"
    "\tObjectType: \"AnimationStack\" {\n"
    "\t\tCount: 1\n"
    "\t\tPropertyTemplate: \"FbxAnimStack\" {\n"
    "\t\t\tProperties70:  {\n"
    "\t\t\t\tP: \"Description\", \"KString\", \"\", \"\", \"\"\n"
    "\t\t\t\tP: \"LocalStart\", \"KTime\", \"Time\", \"\",0\n"
    "\t\t\t\tP: \"LocalStop\", \"KTime\", \"Time\", \"\",0\n"
    "\t\t\t\tP: \"ReferenceStart\", \"KTime\", \"Time\", \"\",0\n"
    "\t\t\t\tP: \"ReferenceStop\", \"KTime\", \"Time\", \"\",0\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t}\n"
    "\tObjectType: \"AnimationLayer\" {\n"
    "\t\tCount: 1\n"
    "\t\tPropertyTemplate: \"FbxAnimLayer\" {\n"
    "\t\t\tProperties70:  {\n"
    "\t\t\t\tP: \"Weight\", \"Number\", \"\", \"A\",100\n"
    "\t\t\t\tP: \"Mute\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"Solo\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"Lock\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"Color\", \"ColorRGB\", \"Color\", \"\",0.8,0.8,0.8\n"
    "\t\t\t\tP: \"BlendMode\", \"enum\", \"\", \"\",0\n"
    "\t\t\t\tP: \"RotationAccumulationMode\", \"enum\", \"\", \"\",0\n"
    "\t\t\t\tP: \"ScaleAccumulationMode\", \"enum\", \"\", \"\",0\n"
    "\t\t\t\tP: \"BlendModeBypass\", \"ULongLong\", \"\", \"\",0\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t}\n"
    "\tObjectType: \"Model\" {\n"
    "\t\tCount: 1\n"
    "\t\tPropertyTemplate: \"FbxNode\" {\n"
    "\t\t\tProperties70:  {\n"
    "\t\t\t\tP: \"QuaternionInterpolate\", \"enum\", \"\", \"\",0\n"
    "\t\t\t\tP: \"RotationOffset\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"RotationPivot\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"ScalingOffset\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"ScalingPivot\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"TranslationActive\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"TranslationMin\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"TranslationMax\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"TranslationMinX\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"TranslationMinY\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"TranslationMinZ\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"TranslationMaxX\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"TranslationMaxY\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"TranslationMaxZ\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"RotationOrder\", \"enum\", \"\", \"\",0\n"
    "\t\t\t\tP: \"RotationSpaceForLimitOnly\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"RotationStiffnessX\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"RotationStiffnessY\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"RotationStiffnessZ\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"AxisLen\", \"double\", \"Number\", \"\",10\n"
    "\t\t\t\tP: \"PreRotation\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"PostRotation\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"RotationActive\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"RotationMin\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"RotationMax\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"RotationMinX\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"RotationMinY\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"RotationMinZ\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"RotationMaxX\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"RotationMaxY\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"RotationMaxZ\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"InheritType\", \"enum\", \"\", \"\",0\n"
    "\t\t\t\tP: \"ScalingActive\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"ScalingMin\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"ScalingMax\", \"Vector3D\", \"Vector\", \"\",1,1,1\n"
    "\t\t\t\tP: \"ScalingMinX\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"ScalingMinY\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"ScalingMinZ\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"ScalingMaxX\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"ScalingMaxY\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"ScalingMaxZ\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"GeometricTranslation\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"GeometricRotation\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"GeometricScaling\", \"Vector3D\", \"Vector\", \"\",1,1,1\n"
    "\t\t\t\tP: \"MinDampRangeX\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"MinDampRangeY\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"MinDampRangeZ\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"MaxDampRangeX\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"MaxDampRangeY\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"MaxDampRangeZ\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"MinDampStrengthX\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"MinDampStrengthY\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"MinDampStrengthZ\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"MaxDampStrengthX\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"MaxDampStrengthY\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"MaxDampStrengthZ\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"PreferedAngleX\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"PreferedAngleY\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"PreferedAngleZ\", \"double\", \"Number\", \"\",0\n"
    "\t\t\t\tP: \"LookAtProperty\", \"object\", \"\", \"\"\n"
    "\t\t\t\tP: \"UpVectorProperty\", \"object\", \"\", \"\"\n"
    "\t\t\t\tP: \"Show\", \"bool\", \"\", \"\",1\n"
    "\t\t\t\tP: \"NegativePercentShapeSupport\", \"bool\", \"\", \"\",1\n"
    "\t\t\t\tP: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\",-1\n"
    "\t\t\t\tP: \"Freeze\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"LODBox\", \"bool\", \"\", \"\",0\n"
    "\t\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,0,0\n"
    "\t\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",0,0,0\n"
    "\t\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",1,1,1\n"
    "\t\t\t\tP: \"Visibility\", \"Visibility\", \"\", \"A\",1\n"
    "\t\t\t\tP: \"Visibility Inheritance\", \"Visibility Inheritance\", \"\", \"\",1\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t}\n"
    "\tObjectType: \"Geometry\" {\n"
    "\t\tCount: 1\n"
    "\t\tPropertyTemplate: \"FbxMesh\" {\n"
    "\t\t\tProperties70:  {\n"
    "\t\t\t\tP: \"Color\", \"ColorRGB\", \"Color\", \"\",0.8,0.8,0.8\n"
    "\t\t\t\tP: \"BBoxMin\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"BBoxMax\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\t\tP: \"Primary Visibility\", \"bool\", \"\", \"\",1\n"
    "\t\t\t\tP: \"Casts Shadows\", \"bool\", \"\", \"\",1\n"
    "\t\t\t\tP: \"Receive Shadows\", \"bool\", \"\", \"\",1\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t}\n"
    "}\n"
    "\n"
    "; Object properties\n"
    ";------------------------------------------------------------------\n"
    "\n"
    "Objects:  {\n"
    "\tGeometry: 1741798752, \"Geometry::\", \"Mesh\" {\n"
    "\t\tVertices: *";

// Follows the number of vertex values: one triangle with three separate vertices has 9 of them and
// gives "Vertices: *9 {", then the "a: " line for the values. The block ends without a line break
// because the first value stands on that same line.
constexpr const char kVerticesOpen[] =
    " {\n"
    "\t\t\ta: ";

// Closes the vertex array and opens the index array. The leading line break ends the value line,
// which AppendList leaves open, and the number of indices must come directly after the closing
// "*".
constexpr const char kUpToIndexCount[] =
    "\n"
    "\t\t} \n"
    "\t\tPolygonVertexIndex: *";

// The same characters as kVerticesOpen, since both arrays have the form of a count, a brace and an
// "a: " line. A change to that form has to be made in both.
constexpr const char kIndicesOpen[] =
    " {\n"
    "\t\t\ta: ";

// Ends the geometry and starts the model node, stopping inside the quoted name. The model's number
// 1120774880 and the geometry's 1741798752 appear again in the connections of kUpToEnd, which tie
// the geometry to the model and the model to the root node 0. A number changed in one place must
// be changed in the other, or the objects are no longer connected.
constexpr const char kUpToModelName[] =
    "\n"
    "\t\t} \n"
    "\t\tGeometryVersion: 124\n"
    "\t}\n"
    "\tModel: 1120774880, \"Model::";

// Its first character closes the quote around the model name. No local rotation or scaling is
// given for the node, because the vertices already contain both; writing them here as well would
// apply them twice. The last line stops after a comma, ready for the x of the translation.
constexpr const char kUpToTranslation[] =
    "\", \"Mesh\" {\n"
    "\t\tVersion: 232\n"
    "\t\tProperties70:  {\n"
    "\t\t\tP: \"PreRotation\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\tP: \"RotationActive\", \"bool\", \"\", \"\",1\n"
    "\t\t\tP: \"InheritType\", \"enum\", \"\", \"\",1\n"
    "\t\t\tP: \"ScalingMax\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\tP: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\",0\n"
    "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",";

// Stands between x and y and between y and z; the comma before x belongs to kUpToTranslation.
constexpr const char kTranslationSeparator[] = ",";

// Ends the translation line, so that the first displacement property starts on a line of its own.
// Those properties bring their own line breaks.
constexpr const char kAfterTranslation[] = "\n";

// The Japanese property names of the modelling tool that wrote the original document.
const char* const kDisplacementProperties[] = {
    "\t\t\tP: \"mr ディスプレイスメント グローバル設定を使用\", \"Bool\", \"\", \"AU\",1\n"_sj,
    "\t\t\tP: \"mr ディスプレイスメント ビュー従属\", \"Bool\", \"\", \"AU\",1\n"_sj,
    "\t\t\tP: \"mr ディスプレイスメント方法\", \"Integer\", \"\", \"AU\",6,6,6\n"_sj,
    "\t\t\tP: \"mr ディスプレイスメント スムージング オン\", \"Bool\", \"\", \"AU\",1\n"_sj,
    "\t\t\tP: \"mr ディスプレイスメント エッジの長さ\", \"Number\", \"\", \"AU\",2,2,2\n"_sj,
    "\t\t\tP: \"mr ディスプレイスメント最大ディスプレイスメント\", \"Number\", \"\", \"AU\",20,20,20\n"_sj,
    "\t\t\tP: \"mr ディスプレイスメント パラメトリック サブディビジョン レベル\", \"Integer\", \"\", \"AU\",5,5,5\n"_sj,
};

// The rest of the model node, the animation stack and layer, connections and takes.
constexpr const char kUpToEnd[] =
    "\t\t\tP: \"MaxHandle\", \"int\", \"Integer\", \"UH\",2\n"
    "\t\t}\n"
    "\t\tShading: T\n"
    "\t\tCulling: \"CullingOff\"\n"
    "\t}\n"
    "\tAnimationStack: 1679416496, \"AnimStack::Take 001\", \"\" {\n"
    "\t\tProperties70:  {\n"
    "\t\t\tP: \"LocalStop\", \"KTime\", \"Time\", \"\",153953860000\n"
    "\t\t\tP: \"ReferenceStop\", \"KTime\", \"Time\", \"\",153953860000\n"
    "\t\t}\n"
    "\t}\n"
    "\tAnimationLayer: 1751517344, \"AnimLayer::BaseLayer\", \"\" {\n"
    "\t}\n"
    "}\n"
    "\n"
    "; Object connections\n"
    ";------------------------------------------------------------------\n"
    "\n"
    "Connections:  {\n"
    "\t\n"
    "\t;Model::Box001, Model::RootNode\n"
    "\tC: \"OO\",1120774880,0\n"
    "\t\n"
    "\t;AnimLayer::BaseLayer, AnimStack::Take 001\n"
    "\tC: \"OO\",1751517344,1679416496\n"
    "\t\n"
    "\t;Geometry::, Model::Box001\n"
    "\tC: \"OO\",1741798752,1120774880\n"
    "}\n"
    ";Takes section\n"
    ";----------------------------------------------------\n"
    "\n"
    "Takes:  {\n"
    "\tCurrent: \"\"\n"
    "\tTake: \"Take 001\" {\n"
    "\t\tFileName: \"Take_001.tak\"\n"
    "\t\tLocalTime: 0,153953860000\n"
    "\t\tReferenceTime: 0,153953860000\n"
    "\t}\n"
    "}";

// FBX units are centimetres; the engine's are metres.
constexpr float kCentimetresPerMetre = 100.0f;

// Each value and a ",", without the last ",".
template <class Value, class Text>
void AppendList(std::string& out, const std::vector<Value>& values, Text text)
{
    // The comma goes in front of every value but the first, so {4, 5, 6} becomes "4,5,6" and a
    // single value gets no comma. An empty list adds nothing. The values all stay on one line,
    // whatever their number.
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        // The conversion is passed in, so the same loop writes floats for the vertices and
        // integers for the indices.
        out += text(values[i]);
    }
}

}  // namespace

// Works in two halves: first everything that varies is computed from the model and the instance,
// then the document is appended from front to back. The model is only read, and neither the clock
// nor any counter is used, so the same model and instance give the same text again.
std::string WriteFbxAscii(const CPolyData* poly, const SFbxInstance& instance)
{
    // An empty string is the sign of failure. It cannot be confused with a document, since even a
    // model without vertices yields all the fixed text.
    if (poly == nullptr) {
        return {};
    }
    using math3d::SMatrix44;
    // The matrices are for row vectors, so the left factor acts first: the model matrix, then the
    // instance's scale. The scale thus works along the axes the model has after its own matrix.
    const SMatrix44 scaled = SMatrix44::Multiply(
        instance.modelMatrix, SMatrix44::Scaling(instance.scale.x, instance.scale.y, instance.scale.z));
    // The rotation comes after the scale, so an uneven scale stretches the unrotated model and is
    // then turned with it. The unit factor comes last and so also reaches a translation held in
    // the model matrix: a point the other factors place at (0.5, 1, 2) ends at (50, 100, 200). The
    // instance's position is not part of this product and is written to the model node below.
    const SMatrix44 transform = SMatrix44::Multiply(
        SMatrix44::Multiply(scaled, instance.rotationMatrix),
        SMatrix44::Scaling(kCentimetresPerMetre, kCentimetresPerMetre, kCentimetresPerMetre));

    // Flattened to x, y, z for each vertex in the table's order. That order has to be kept,
    // because the polygon indices refer to vertices by their place.
    std::vector<float> positions;
    for (const math3d::SVector3& p : poly->GetTransformedPositions(transform)) {
        positions.insert(positions.end(), {p.x, p.y, p.z});
    }
    // Taken as the model gives them; here they are only counted and joined.
    const std::vector<int32_t> indices = poly->GetFbxPolygonIndices();
    // Backslashes in the model's name become underscores, and the instance number follows without
    // a separator: a model "chara\body" with number 2 is named "chara_body2". The number tells
    // apart the instances of one model.
    const std::string name =
        common::ReplaceAll(poly->GetName(), {{"\\", "_"}}) + common::IntToString(instance.number);

    // From here on the order of the appends is the order of the document. Each count is written
    // before its list, so both lists had to be complete before this point.
    std::string out = kUpToVertexCount;
    // Counts single numbers, not vertices: 8 vertices are announced as 24. The count must equal
    // the number of values AppendList writes next, which holds because both come from the same
    // vector.
    out += common::IntToString(static_cast<int32_t>(positions.size()));
    out += kVerticesOpen;
    AppendList(out, positions, common::FloatToString);
    out += kUpToIndexCount;
    // Counts corners, one per index, without the factor of three that the vertex count has.
    out += common::IntToString(static_cast<int32_t>(indices.size()));
    out += kIndicesOpen;
    AppendList(out, indices, common::IntToString);
    out += kUpToModelName;
    // Goes between the quotes opened by kUpToModelName and closed by kUpToTranslation.
    out += name;
    out += kUpToTranslation;
    // The position did not pass through the matrix above, so it needs its own change from metres
    // to centimetres; without it the model would have the right size but stand a hundred times too
    // close to the origin.
    out += common::FloatToString(instance.position.x * kCentimetresPerMetre);
    out += kTranslationSeparator;
    out += common::FloatToString(instance.position.y * kCentimetresPerMetre);
    out += kTranslationSeparator;
    // Here z also changes its sign, unlike x and y: the position (1, 2, 3) is written as the
    // values 100, 200 and -300.
    out += common::FloatToString(instance.position.z * -kCentimetresPerMetre);
    out += kAfterTranslation;
    // These lines belong to the property block that kUpToTranslation opened. kUpToEnd adds one
    // more property to it and closes it, so they have to stand between the two.
    for (const char* property : kDisplacementProperties) {
        out += property;
    }
    // Also closes the model node and the object section, then adds the animation stack, its layer,
    // the connections and the takes. Its end times equal the TimeSpanStop of the global settings
    // in the first block, so a change of length concerns both blocks.
    out += kUpToEnd;
    return out;
}

}  // namespace lumboengine

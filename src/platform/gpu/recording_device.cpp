// The recording device: a log line per call, buffer bytes kept, nothing drawn.
#include "platform/gpu/recording_device.h"

#include <algorithm>
#include <cstring>

namespace platform::gpu {

// Stands in for a GPU by keeping records instead of drawing: creation calls check their arguments,
// take a handle from one shared sequence and file the object's data under it in per-kind maps.
// Binding calls log their arguments and some also store the handle, which clears then use to pick
// a target. Buffer bytes go from MapBuffer's staging copy through UnmapBuffer into the stored
// contents, which each draw can snapshot. The script, which steers refusals and limits, and the
// log are shared with the factory and so outlive a device. Lookups such as Blend and Contents let
// a caller inspect what was recorded.
RecordingDevice::RecordingDevice(const DeviceDesc& desc, std::shared_ptr<Script> script,
                                 std::shared_ptr<std::vector<std::string>> log)
    : desc_(desc), script_(std::move(script)), log_(std::move(log))
{
    // Takes the largest supported count at or below the one asked for: asking for 8 when the
    // script lists 2 and 4 passes over 8 to 5 and settles on 4. When nothing above 1 fits,
    // samples_ keeps its initial value.
    for (int samples = desc.samples; samples > 1; --samples) {
        if (SupportsSamples(Format::RGBA8, samples)) {
            samples_ = samples;
            break;
        }
    }
    script_->current = this;
    Log("Create " + std::to_string(desc.width) + "x" + std::to_string(desc.height) + " samples " +
        std::to_string(samples_));
}

RecordingDevice::~RecordingDevice()
{
    Log("Destroy device");
    // A newer device may already have put itself in the shared script; clearing without this test
    // would drop the pointer to that one.
    if (script_->current == this) {
        script_->current = nullptr;
    }
}

void RecordingDevice::Log(std::string line)
{
    log_->push_back(std::move(line));
}

// Handles count upwards and are not returned on Destroy, so a stale handle does not come to name a
// newer object. All kinds share the sequence, which lets one handle key every map.
Handle RecordingDevice::Add(const std::string& kind)
{
    const Handle handle = next_++;
    objects_[handle] = kind;
    return handle;
}

// Counts objects made and not yet destroyed. The kind must match the string given to Add exactly,
// such as "target" or "pixel shader".
size_t RecordingDevice::LiveObjects(const std::string& kind) const
{
    size_t count = 0;
    for (const auto& [handle, made] : objects_) {
        count += made == kind ? 1 : 0;
    }
    return count;
}

// The format plays no part here; a count of 1 passes whatever the script lists.
bool RecordingDevice::SupportsSamples(Format, int samples)
{
    return samples == 1 || script_->sampleCounts.count(samples) != 0;
}

Handle RecordingDevice::CreateTexture(int width, int height, int levels, const LevelData* data)
{
    if (Refused("texture") || width < 1 || height < 1 || width > script_->maxTextureSize ||
        height > script_->maxTextureSize || levels < 1 || data == nullptr) {
        return 0;
    }
    Image image;
    image.width = width;
    image.height = height;
    image.levels = levels;
    for (int i = 0; i < levels; ++i) {
        // Each level halves the one before, rounding down but staying at 1 or more: an 8x2 texture
        // has levels 8x2, 4x1, 2x1 and 1x1.
        const int w = std::max(1, width >> i);
        const int h = std::max(1, height >> i);
        // A bad level ends the call before Add, so a refused texture uses up no handle and leaves
        // no creation line in the log.
        if (data[i].pixels == nullptr || data[i].pitch < w * 4) {
            return 0;
        }
        std::vector<uint8_t> level(static_cast<size_t>(w) * h * 4);
        // Rows are packed tightly, dropping the caller's padding: with a width of 3 and a pitch of
        // 16, row 1 is read from byte 16 and stored at byte 12.
        for (int y = 0; y < h; ++y) {
            std::memcpy(level.data() + static_cast<size_t>(y) * w * 4,
                        data[i].pixels + static_cast<size_t>(y) * data[i].pitch, static_cast<size_t>(w) * 4);
        }
        image.pixels.push_back(std::move(level));
    }
    const Handle handle = Add("texture");
    images_[handle] = std::move(image);
    Log("CreateTexture " + std::to_string(width) + "x" + std::to_string(height) + " levels " +
        std::to_string(levels));
    return handle;
}

// The image gets a size, format and sample count but no pixels, since ReadBack answers from the
// clear colour alone.
Handle RecordingDevice::CreateRenderTarget(int width, int height, Format format, int samples)
{
    if (Refused("target") || width < 1 || height < 1 || width > script_->maxTextureSize ||
        height > script_->maxTextureSize || !SupportsSamples(format, samples)) {
        return 0;
    }
    Image image;
    image.width = width;
    image.height = height;
    image.levels = 1;
    image.samples = samples;
    image.format = format;
    const Handle handle = Add("target");
    images_[handle] = image;
    Log("CreateRenderTarget " + std::to_string(width) + "x" + std::to_string(height) + " samples " +
        std::to_string(samples));
    return handle;
}

Handle RecordingDevice::CreateBuffer(BufferKind kind, int size, bool dynamic, const void* data)
{
    // Only a dynamic buffer may come without data, because it can be filled later through
    // MapBuffer; until then it reads as zeros.
    if (Refused("buffer") || size < 1 || (!dynamic && data == nullptr)) {
        return 0;
    }
    const Handle handle = Add("buffer");
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
    if (data != nullptr) {
        std::memcpy(bytes.data(), data, bytes.size());
    }
    contents_[handle] = std::move(bytes);
    dynamic_[handle] = dynamic;
    // Indexed by BufferKind's value, so the names must stay in the enum's order.
    static const char* const kKinds[] = {"vertex", "index", "constant"};
    Log(std::string("CreateBuffer ") + kKinds[static_cast<int>(kind)] + " " + std::to_string(size) +
        (dynamic ? " dynamic" : " immutable"));
    return handle;
}

// Hands out a staging copy, leaving the stored contents as they were until UnmapBuffer. Null for
// an unknown handle, an immutable buffer or one that is already mapped.
void* RecordingDevice::MapBuffer(Handle buffer)
{
    auto found = contents_.find(buffer);
    // The contents_ test comes first because dynamic_[buffer] would add an entry for an unknown
    // handle.
    if (found == contents_.end() || !dynamic_[buffer] || mapped_.count(buffer) != 0) {
        return nullptr;
    }
    Log("MapBuffer " + std::to_string(buffer));
    auto& staging = mapped_[buffer];
    // The old contents are discarded by contract, so the staging bytes get a fixed non-zero fill:
    // a byte the caller fails to write shows up as 0xCD rather than as a plausible old value.
    staging.assign(found->second.size(), 0xCD);
    return staging.data();
}

bool RecordingDevice::UnmapBuffer(Handle buffer)
{
    auto found = mapped_.find(buffer);
    if (found == mapped_.end()) {
        return false;
    }
    // The bytes must be moved out before the erase, which destroys the staging vector. Its size
    // equals the buffer's, so the buffer keeps its length.
    contents_[buffer] = std::move(found->second);
    mapped_.erase(found);
    Log("UnmapBuffer " + std::to_string(buffer));
    return true;
}

// Replaces the whole buffer or nothing: the size must equal the one it was created with. A
// negative size turns into a huge unsigned value and fails the same test.
bool RecordingDevice::UpdateBuffer(Handle buffer, const void* data, int size)
{
    auto found = contents_.find(buffer);
    if (found == contents_.end() || data == nullptr || static_cast<size_t>(size) != found->second.size()) {
        return false;
    }
    std::memcpy(found->second.data(), data, found->second.size());
    Log("UpdateBuffer " + std::to_string(buffer));
    return true;
}

// Runs before a draw is logged and copies the watched buffer, since later updates would change it.
// An unknown or destroyed buffer adds an empty entry, so entries stay in step with the draws made
// while watching.
void RecordingDevice::Watch()
{
    if (script_->watchedBuffer != 0) {
        const std::vector<uint8_t>* bytes = Contents(script_->watchedBuffer);
        script_->watchedAtDraws.push_back(bytes != nullptr ? *bytes : std::vector<uint8_t>());
    }
}

// Stores the source before deciding, so refused shaders are kept too. The message set here stays
// until another shader is refused.
bool RecordingDevice::CompileRefused(const std::string& source)
{
    script_->shaderSources.push_back(source);
    // An empty pattern is found in any string, so without the first test every shader would be
    // refused.
    if (!script_->refuseShaderContaining.empty() &&
        source.find(script_->refuseShaderContaining) != std::string::npos) {
        lastShaderLog_ = script_->shaderLog;
        return true;
    }
    return false;
}

Handle RecordingDevice::CreateVertexShader(const std::string& source)
{
    // CompileRefused comes last so that only a non-empty source that passed the earlier test is
    // recorded.
    if (Refused("vertex shader") || source.empty() || CompileRefused(source)) {
        return 0;
    }
    Log("CreateVertexShader");
    return Add("vertex shader");
}

Handle RecordingDevice::CreatePixelShader(const std::string& source)
{
    if (Refused("pixel shader") || source.empty() || CompileRefused(source)) {
        return 0;
    }
    Log("CreatePixelShader");
    return Add("pixel shader");
}

Handle RecordingDevice::CreateInputLayout(const std::vector<int>& codes, Handle vertexShader)
{
    // The shader must still be live and of the vertex kind. Codes 1 and 6 give a stride of 12 + 8
    // = 20 and pass; adding code 12, which is above kMaxElementCode, makes the stride 0 and the
    // layout is refused.
    if (Refused("layout") || KindOf(vertexShader) != "vertex shader" || codes.empty() ||
        DeclarationStride(codes) == 0) {
        return 0;
    }
    Log("CreateInputLayout");
    return Add("layout");
}

// State creation writes no log line; the description is kept for Blend to return.
Handle RecordingDevice::CreateBlendState(const BlendDesc& desc)
{
    if (Refused("blend")) {
        return 0;
    }
    const Handle handle = Add("blend");
    blends_[handle] = desc;
    return handle;
}

Handle RecordingDevice::CreateSamplerState(const SamplerDesc& desc)
{
    if (Refused("sampler")) {
        return 0;
    }
    const Handle handle = Add("sampler");
    samplerDescs_[handle] = desc;
    return handle;
}

// Unlike the other states, only the kind is recorded, not the description.
Handle RecordingDevice::CreateDepthStencilState(const DepthStencilDesc&)
{
    return Refused("depth") ? 0 : Add("depth");
}

Handle RecordingDevice::CreateRasterizerState(const RasterizerDesc& desc)
{
    if (Refused("rasterizer")) {
        return 0;
    }
    const Handle handle = Add("rasterizer");
    rasterizers_[handle] = desc;
    return handle;
}

// A successful destroy is not logged and shows up only through LiveObjects and the lookups. A
// second destroy of the same handle is logged as unknown and changes nothing.
void RecordingDevice::Destroy(Handle object)
{
    if (objects_.erase(object) == 0) {
        Log("Destroy unknown " + std::to_string(object));
        return;
    }
    // The object's kind is not checked: erasing a key that a map lacks does nothing, so the handle
    // is simply dropped from all of them.
    blends_.erase(object);
    samplerDescs_.erase(object);
    rasterizers_.erase(object);
    contents_.erase(object);
    mapped_.erase(object);
    dynamic_.erase(object);
    images_.erase(object);
    // Destroying the bound target falls back to 0, the back buffer, so later clears do not name a
    // dead handle.
    if (target_ == object) {
        target_ = 0;
    }
}

void RecordingDevice::SetRenderTarget(Handle target)
{
    target_ = target;
    Log("SetRenderTarget " + std::to_string(target));
}

// The log line cuts each value to a whole number, so an x of 10.75 appears as 10, and omits the
// depth range; viewport_ keeps everything.
void RecordingDevice::SetViewport(const Viewport& viewport)
{
    viewport_ = viewport;
    Log("SetViewport " + std::to_string(static_cast<int>(viewport.x)) + " " +
        std::to_string(static_cast<int>(viewport.y)) + " " +
        std::to_string(static_cast<int>(viewport.width)) + " " +
        std::to_string(static_cast<int>(viewport.height)));
}

void RecordingDevice::SetBlendState(Handle state)
{
    blend_ = state;
    Log("SetBlendState " + std::to_string(state));
}

void RecordingDevice::SetDepthStencilState(Handle state)
{
    depth_ = state;
    Log("SetDepthStencilState " + std::to_string(state));
}

void RecordingDevice::SetRasterizerState(Handle state)
{
    rasterizer_ = state;
    Log("SetRasterizerState " + std::to_string(state));
}

void RecordingDevice::SetSampler(int stage, Handle sampler)
{
    // Only stages 0 to 7 have a slot. Any other stage is still logged but stored nowhere.
    if (stage >= 0 && stage < kTextureStages) {
        samplers_[stage] = sampler;
    }
    Log("SetSampler " + std::to_string(stage) + " " + std::to_string(sampler));
}

void RecordingDevice::SetTexture(int stage, Handle texture)
{
    if (stage >= 0 && stage < kTextureStages) {
        textures_[stage] = texture;
    }
    Log("SetTexture " + std::to_string(stage) + " " + std::to_string(texture));
}

void RecordingDevice::SetVertexShader(Handle shader)
{
    Log("SetVertexShader " + std::to_string(shader));
}

void RecordingDevice::SetPixelShader(Handle shader)
{
    Log("SetPixelShader " + std::to_string(shader));
}

void RecordingDevice::SetInputLayout(Handle layout)
{
    Log("SetInputLayout " + std::to_string(layout));
}

void RecordingDevice::SetVertexBuffer(Handle buffer, int stride)
{
    Log("SetVertexBuffer " + std::to_string(buffer) + " " + std::to_string(stride));
}

void RecordingDevice::SetIndexBuffer(Handle buffer, bool bits32)
{
    Log("SetIndexBuffer " + std::to_string(buffer) + (bits32 ? " 32" : " 16"));
}

void RecordingDevice::SetConstantBuffer(Stage stage, int slot, Handle buffer)
{
    Log(std::string(stage == Stage::Vertex ? "SetConstantBuffer vertex " : "SetConstantBuffer pixel ") +
        std::to_string(slot) + " " + std::to_string(buffer));
}

// Logs the enum's number, so a triangle list reads as 1 and a line list as 3; reordering Topology
// would change the log text.
void RecordingDevice::SetTopology(Topology topology)
{
    Log("SetTopology " + std::to_string(static_cast<int>(topology)));
}

bool RecordingDevice::Draw(int vertexCount, int startVertex)
{
    Watch();
    Log("Draw " + std::to_string(vertexCount) + " " + std::to_string(startVertex));
    return true;
}

bool RecordingDevice::DrawIndexed(int indexCount, int startIndex, int baseVertex)
{
    Watch();
    Log("DrawIndexed " + std::to_string(indexCount) + " " + std::to_string(startIndex) + " " +
        std::to_string(baseVertex));
    return true;
}

bool RecordingDevice::DrawIndexedInstanced(int indexCount, int instanceCount, int startIndex)
{
    Watch();
    Log("DrawIndexedInstanced " + std::to_string(indexCount) + " " + std::to_string(instanceCount) + " " +
        std::to_string(startIndex));
    return true;
}

bool RecordingDevice::ClearColour(const float rgba[4])
{
    auto found = images_.find(target_);
    if (found != images_.end()) {
        for (int i = 0; i < 4; ++i) {
            // Adding 0.5 rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128, and 1.0
            // becomes 255.5, cut to 255. Channels must lie within 0.0 to 1.0 for the result to fit
            // a byte.
            found->second.clear[i] = static_cast<uint8_t>(rgba[i] * 255.0f + 0.5f);
        }
    }
    Log("ClearColour " + std::to_string(target_));
    return true;
}

bool RecordingDevice::ClearDepth(float)
{
    Log("ClearDepth " + std::to_string(target_));
    return true;
}

// The call is logged even when the answer is false. No pixels change, and 0 is accepted as the
// back buffer.
bool RecordingDevice::Resolve(Handle target)
{
    Log("Resolve " + std::to_string(target));
    return target == 0 || images_.count(target) != 0;
}

bool RecordingDevice::ReadBack(Handle target, uint8_t* pixels, int pitch)
{
    auto found = images_.find(target);
    // A refused read leaves the caller's pixels and the log untouched. The pitch may exceed the
    // row's width * 4 bytes, and the padding is not written.
    if (found == images_.end() || found->second.format != Format::RGBA8 || pixels == nullptr ||
        pitch < found->second.width * 4) {
        return false;
    }
    // A recording device draws nothing: the target reads back as its last clear.
    for (int y = 0; y < found->second.height; ++y) {
        for (int x = 0; x < found->second.width; ++x) {
            std::memcpy(pixels + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4,
                        found->second.clear, 4);
        }
    }
    Log("ReadBack " + std::to_string(target));
    return true;
}

bool RecordingDevice::Present()
{
    Log("Present");
    return true;
}

// An unknown or destroyed handle gives an empty string, which matches no kind passed to Add.
std::string RecordingDevice::KindOf(Handle object) const
{
    auto found = objects_.find(object);
    return found != objects_.end() ? found->second : std::string();
}

const BlendDesc* RecordingDevice::Blend(Handle state) const
{
    auto found = blends_.find(state);
    return found != blends_.end() ? &found->second : nullptr;
}

const SamplerDesc* RecordingDevice::Sampler(Handle state) const
{
    auto found = samplerDescs_.find(state);
    return found != samplerDescs_.end() ? &found->second : nullptr;
}

const RasterizerDesc* RecordingDevice::Rasterizer(Handle state) const
{
    auto found = rasterizers_.find(state);
    return found != rasterizers_.end() ? &found->second : nullptr;
}

// Points at the device's own bytes, so a later UnmapBuffer or UpdateBuffer shows through it and
// Destroy ends its life. While the buffer is mapped, it still shows the bytes from before.
const std::vector<uint8_t>* RecordingDevice::Contents(Handle buffer) const
{
    auto found = contents_.find(buffer);
    return found != contents_.end() ? &found->second : nullptr;
}

const RecordingDevice::Image* RecordingDevice::ImageOf(Handle object) const
{
    auto found = images_.find(object);
    return found != images_.end() ? &found->second : nullptr;
}

// One script and one log serve every device this factory makes, so settings and log lines carry
// across a device being made again.
RecordingDeviceFactory::RecordingDeviceFactory()
    : script(std::make_shared<RecordingDevice::Script>()), log(std::make_shared<std::vector<std::string>>())
{
}

std::unique_ptr<IDevice> RecordingDeviceFactory::Create(const DeviceDesc& desc)
{
    // A refusal leaves the count of made devices, the script and the log as they were.
    if (!available || desc.window == 0) {
        return nullptr;
    }
    ++made;
    // The flag sits in the shared script, so one set during an earlier device's life would
    // otherwise carry over to the new one.
    script->lost = false;
    return std::make_unique<RecordingDevice>(desc, script, log);
}

}  // namespace platform::gpu

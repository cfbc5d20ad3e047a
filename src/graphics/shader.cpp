// Vertex and pixel shaders that keep their code for re-creation, and the two shader sets.
#include "graphics/graph_engine.h"

namespace graphengined3d11 {

CVertexShader::~CVertexShader()
{
    ReleaseDeviceObjects();
}

void CVertexShader::OnCountChanged(int32_t count)
{
    if (count == 1 && engine_ != nullptr) {
        engine_->VertexShaders().MarkReleased(this);
    } else if (count == 0) {
        delete this;
    }
}

// The layout goes before the shader it was made from. Code and declaration stay, since Restore
// rebuilds from them.
void CVertexShader::ReleaseDeviceObjects()
{
    if (engine_ != nullptr && engine_->Device() != nullptr) {
        engine_->Device()->Destroy(layout_);
        engine_->Device()->Destroy(shader_);
    }
    layout_ = 0;
    shader_ = 0;
}

bool CVertexShader::SetCode(const std::string& code, const std::vector<int>& declaration)
{
    ReleaseDeviceObjects();
    if (code.empty() || engine_ == nullptr || engine_->Device() == nullptr) {
        return false;
    }
    // The shader comes first because the layout is created against its handle.
    shader_ = engine_->Device()->CreateVertexShader(code);
    if (shader_ == 0) {
        return false;
    }
    code_ = code;
    // An unknown element code makes no layout; the device is not asked.
    if (platform::gpu::DeclarationStride(declaration) != 0) {
        layout_ = engine_->Device()->CreateInputLayout(declaration, shader_);
    }
    // The shader handle stays when the layout fails; Bind refuses on the zero layout, and the next
    // release destroys the shader.
    if (layout_ == 0) {
        return false;
    }
    declaration_ = declaration;
    return true;
}

bool CVertexShader::Bind()
{
    // A nonzero layout implies a shader, since a layout is made only after one exists and both are
    // zeroed together.
    if (layout_ == 0 || engine_ == nullptr) {
        return false;
    }
    engine_->BindVertexShader(shader_);
    engine_->BindInputLayout(layout_);
    return true;
}

// Rebuilds the device objects from the kept code; a shader without kept code has nothing to
// rebuild, which counts as success.
bool CVertexShader::Restore()
{
    if (code_.empty()) {
        return true;
    }
    // Copies, because SetCode takes references and assigns to these same members.
    const std::string code = code_;
    const std::vector<int> declaration = declaration_;
    return SetCode(code, declaration);
}

CPixelShader::~CPixelShader()
{
    ReleaseDeviceObjects();
}

void CPixelShader::OnCountChanged(int32_t count)
{
    if (count == 1 && engine_ != nullptr) {
        engine_->PixelShaders().MarkReleased(this);
    } else if (count == 0) {
        delete this;
    }
}

void CPixelShader::ReleaseDeviceObjects()
{
    if (engine_ != nullptr && engine_->Device() != nullptr) {
        engine_->Device()->Destroy(shader_);
    }
    shader_ = 0;
}

// The code is kept only once the device accepts it, so after a refused text Restore goes back to
// the last accepted one.
bool CPixelShader::SetCode(const std::string& code)
{
    ReleaseDeviceObjects();
    if (code.empty() || engine_ == nullptr || engine_->Device() == nullptr) {
        return false;
    }
    shader_ = engine_->Device()->CreatePixelShader(code);
    if (shader_ == 0) {
        return false;
    }
    code_ = code;
    return true;
}

bool CPixelShader::Bind()
{
    if (shader_ == 0 || engine_ == nullptr) {
        return false;
    }
    engine_->BindPixelShader(shader_);
    return true;
}

bool CPixelShader::Restore()
{
    if (code_.empty()) {
        return true;
    }
    const std::string code = code_;
    return SetCode(code);
}

// Needs engine_ set beforehand. Loading makes just the constant buffers; shaders are created on
// first use by SetVertexShader and SetPixelShader.
bool CShaderSet::Load()
{
    Release();
    loaded_ = engine_->ShaderSource() != nullptr;
    return loaded_ && CreateConstantBuffers();
}

void CShaderSet::Release()
{
    ReleaseConstantBuffers();
    vertexShaders_.clear();
    pixelShaders_.clear();
    loaded_ = false;
}

// Leaves the cached shaders and loaded_ alone, so CreateConstantBuffers can make the buffers anew
// without a full Load.
void CShaderSet::ReleaseConstantBuffers()
{
    vertexConstants_.Release();
    pixelConstants_.Release();
}

bool CShaderSet::CreateConstantBuffers()
{
    return vertexConstants_.Create(engine_, 16) && pixelConstants_.Create(engine_, pixelConstantSize_);
}

// Finds the shader in the cache or builds it from the source text, then binds it with its
// constants. Vertex ids and pixel keys go to the same Load with the same set_, but each kind has
// its own cache.
bool CShaderSet::SetVertexShader(int id, const void* constants)
{
    if (!loaded_) {
        return false;
    }
    auto found = vertexShaders_.find(id);
    if (found == vertexShaders_.end()) {
        std::string text;
        if (!engine_->ShaderSource()->Load(set_, id, text)) {
            return false;
        }
        common::CInterfacePtr<CVertexShader> shader(engine_->MakeVertexShader());
        if (!shader->SetCode(text, declaration_)) {
            return false;
        }
        // Cached only after SetCode succeeds, so a failed id is loaded again on the next call.
        found = vertexShaders_.emplace(id, std::move(shader)).first;
    }
    if (!found->second->Bind()) {
        return false;
    }
    // Null constants skip the update, and the buffer is still bound to slot 0.
    if (constants != nullptr && !vertexConstants_.Update(constants)) {
        return false;
    }
    return vertexConstants_.BindVertex(0);
}

bool CShaderSet::SetPixelShader(int key, const void* constants)
{
    if (!loaded_) {
        return false;
    }
    auto found = pixelShaders_.find(key);
    if (found == pixelShaders_.end()) {
        std::string text;
        if (!engine_->ShaderSource()->Load(set_, key, text)) {
            return false;
        }
        common::CInterfacePtr<CPixelShader> shader(engine_->MakePixelShader());
        if (!shader->SetCode(text)) {
            return false;
        }
        found = pixelShaders_.emplace(key, std::move(shader)).first;
    }
    if (!found->second->Bind() || !pixelConstants_.BindPixel()) {
        return false;
    }
    return pixelConstants_.Update(constants);
}

}  // namespace graphengined3d11

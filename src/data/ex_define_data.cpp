/*
 * Holds single values and arrays of them, with numbers and texts masked while stored. Setters mask
 * and record the type; getters look at the type first, then unmask or fall back to the caller's
 * default. A value keeps a separate slot for each kind, and the type alone decides which one
 * counts. CDefineDataArray owns its elements and answers an index outside its range with a default
 * instead of failing.
 */
#include "data/ex_define_data.h"

#include <cmath>
#include <limits>

#include "base/string_util.h"
#include "data/ex_define_table.h"
#include "data/ex_define_tree.h"
#include "data/ex_mask.h"

namespace exfile {

// Converting a float outside the integer range is undefined in C++, so such values are caught
// first. 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
std::int32_t TruncateToInt(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // The bound is 2^31 because 2147483647 has no exact float. The lower test is strict, as -2^31
    // itself fits.
    if (value >= 2147483648.0f) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < -2147483648.0f) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

CDefineData::CDefineData(const std::string& name, std::int32_t line)
    : name_(MaskString(name)),
      int_(MaskValue(0)),
      float_(MaskFloat(0.0f)),
      string_(MaskString("")),
      line_(line)
{
}

// Defined here because the header only declares the table and tree types, and destroying their
// owning pointers needs the full types.
CDefineData::~CDefineData() = default;

std::string CDefineData::GetName() const
{
    // MaskString is used in both directions: applied to the masked text it gives back the plain
    // one.
    return MaskString(name_);
}

std::string CDefineData::GetConstantName() const
{
    return MaskString(constantName_);
}

void CDefineData::SetConstantName(const std::string& name)
{
    constantName_ = MaskString(name);
}

// Changes the type and the integer slot only; a float, text or container set earlier stays stored
// but is no longer what the type points to.
void CDefineData::SetInt(std::int32_t value)
{
    type_ = kTypeInt;
    int_ = MaskValue(static_cast<std::uint32_t>(value));
}

void CDefineData::SetFloat(float value)
{
    type_ = kTypeFloat;
    float_ = MaskFloat(value);
}

void CDefineData::SetString(const std::string& text)
{
    type_ = kTypeString;
    string_ = MaskString(text);
}

// Stores the arguments untouched, so they must already be masked; plain values would come out
// garbled from the getters.
void CDefineData::SetMaskedValues(std::int32_t type, std::uint32_t maskedInt, std::uint32_t maskedFloat,
                                  const std::string& maskedString)
{
    type_ = type;
    int_ = maskedInt;
    float_ = maskedFloat;
    string_ = maskedString;
}

std::int32_t CDefineData::GetInt(std::int32_t defaultValue) const
{
    if (type_ == kTypeInt) {
        return static_cast<std::int32_t>(MaskValue(int_));
    }
    if (type_ == kTypeFloat) {
        return TruncateToInt(UnmaskFloat(float_));
    }
    return defaultValue;
}

float CDefineData::GetFloat(float defaultValue) const
{
    if (type_ == kTypeInt) {
        // Large integers are rounded to the nearest float: 16777217 comes back as 16777216.
        return static_cast<float>(static_cast<std::int32_t>(MaskValue(int_)));
    }
    if (type_ == kTypeFloat) {
        return UnmaskFloat(float_);
    }
    return defaultValue;
}

std::string CDefineData::GetString(const std::string& defaultValue) const
{
    return type_ == kTypeString ? MaskString(string_) : defaultValue;
}

// Creates the table on first use and returns the same one afterwards. The type is left alone, so
// callers set it themselves. This object keeps ownership.
CDefineDataTable* CDefineData::TableOnDemand()
{
    if (!table_) {
        table_ = std::make_unique<CDefineDataTable>();
    }
    return table_.get();
}

CDefineDataArray* CDefineData::ArrayOnDemand()
{
    if (!array_) {
        array_ = std::make_unique<CDefineDataArray>();
    }
    return array_.get();
}

CDefineDataTree* CDefineData::TreeOnDemand()
{
    if (!tree_) {
        tree_ = std::make_unique<CDefineDataTree>(GetName(), nullptr);
    }
    return tree_.get();
}

// Exchanges pointers for the containers, so nothing nested is copied. Null gives false; swapping
// with itself succeeds without doing anything.
bool CDefineData::Swap(CDefineData* other)
{
    if (other == nullptr) {
        return false;
    }
    if (other == this) {
        return true;
    }
    std::swap(type_, other->type_);
    std::swap(attribute_, other->attribute_);
    std::swap(int_, other->int_);
    std::swap(float_, other->float_);
    std::swap(string_, other->string_);
    std::swap(table_, other->table_);
    std::swap(array_, other->array_);
    std::swap(tree_, other->tree_);
    return true;
}

// Elements live on the heap one by one, so the returned pointer stays valid when the vector grows,
// until Clear or destruction.
CDefineData* CDefineDataArray::AddElement(std::int32_t line)
{
    elements_.push_back(std::make_unique<CDefineData>(std::string(), line));
    return elements_.back().get();
}

CDefineData* CDefineDataArray::GetElement(std::int32_t index) const
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return elements_[static_cast<std::size_t>(index)].get();
}

std::int32_t CDefineDataArray::GetType(std::int32_t index)
{
    const CDefineData* element = GetElement(index);
    // The 0 for an index out of range equals kTypeNone, so it looks the same as an element without
    // a value.
    return element == nullptr ? 0 : element->GetType();
}

bool CDefineDataArray::Exists(std::int32_t index)
{
    return GetElement(index) != nullptr;
}

std::int32_t CDefineDataArray::GetInt(std::int32_t index, std::int32_t defaultValue)
{
    const CDefineData* element = GetElement(index);
    // The default serves both cases: no such element, and an element that is not a number.
    return element == nullptr ? defaultValue : element->GetInt(defaultValue);
}

float CDefineDataArray::GetFloat(std::int32_t index, float defaultValue)
{
    const CDefineData* element = GetElement(index);
    return element == nullptr ? defaultValue : element->GetFloat(defaultValue);
}

void CDefineDataArray::GetString(IString* out, std::int32_t index, const char* defaultValue)
{
    if (out == nullptr) {
        return;
    }
    const std::string fallback = defaultValue == nullptr ? "" : defaultValue;
    const CDefineData* element = GetElement(index);
    // The text is a temporary that lives until the end of this statement, so the pointer is valid
    // only during the call.
    out->SetText((element == nullptr ? fallback : element->GetString(fallback)).c_str());
}

}  // namespace exfile

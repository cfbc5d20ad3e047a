/*
 * Reads definition data through borrowed pointers that may be null, answering a default, an empty
 * string or null in that case. The holder classes test the pointer and forward the call, turning
 * string results into std::string by way of a CStringWrapper. The EX functions start from a
 * counted IEXReader, cross over to its tree side and reuse CEXTreeReader for the lookup. Nothing
 * here takes ownership of a tree, table or array.
 */
#include "base/ex_reader.h"

#include "base/string_util.h"

namespace common {

namespace {

// Needed because building a std::string from a null pointer is undefined.
const char* OrEmpty(const char* text)
{
    return text == nullptr ? "" : text;
}

// Every reader object carries the tree side as a further base.
IEXTreeReader* TreeSide(const CInterfacePtr<IEXReader>& reader)
{
    // IEXReader and IEXTreeReader are unrelated bases, so only a dynamic_cast can cross between
    // them; a null pointer stays null.
    return dynamic_cast<IEXTreeReader*>(reader.Get());
}

}  // namespace

int32_t CEXTreeReader::GetInt(const char* name, int32_t defaultValue) const
{
    return reader_ == nullptr ? defaultValue : reader_->GetInt(name, defaultValue);
}

float CEXTreeReader::GetFloat(const char* name, float defaultValue) const
{
    return reader_ == nullptr ? defaultValue : reader_->GetFloat(name, defaultValue);
}

std::string CEXTreeReader::GetString(const char* name, const char* defaultValue) const
{
    if (reader_ == nullptr) {
        return OrEmpty(defaultValue);
    }
    CStringWrapper text;
    // The default has been made non-null, so the reader gets valid text even when the caller
    // passed null.
    reader_->GetString(&text, name, OrEmpty(defaultValue));
    return text.GetString();
}

std::string CEXTreeReader::GetEmptyEntryName(int32_t index) const
{
    CStringWrapper text;
    // The null test comes first, so the reader is called only when there is one.
    if (reader_ == nullptr || !reader_->GetEmptyEntryName(&text, index)) {
        return {};
    }
    return text.GetString();
}

std::string CEXTreeReader::GetValueEntryName(int32_t index) const
{
    CStringWrapper text;
    if (reader_ == nullptr || !reader_->GetValueEntryName(&text, index)) {
        return {};
    }
    return text.GetString();
}

IEXTreeReader* CEXTreeReader::FindEntry(const char* name) const
{
    // A null answer can go straight into another CEXTreeReader, so nested lookups need no test
    // between the steps.
    return reader_ == nullptr ? nullptr : reader_->FindEntry(name);
}

IEXTreeReader* CEXTreeReader::FindChildEntry(const char* name) const
{
    return reader_ == nullptr ? nullptr : reader_->FindChildEntry(name);
}

IEXTableReader* CEXTreeReader::GetTable(const char* name) const
{
    return reader_ == nullptr ? nullptr : reader_->GetTable(name);
}

IEXArrayReader* CEXTreeReader::GetArray(const char* name) const
{
    return reader_ == nullptr ? nullptr : reader_->GetArray(name);
}

int32_t CEXArrayReader::GetSize() const
{
    // 0 for a missing array, so a loop over its indexes does not run.
    return reader_ == nullptr ? 0 : reader_->GetSize();
}

int32_t CEXArrayReader::GetInt(int32_t index, int32_t defaultValue) const
{
    return reader_ == nullptr ? defaultValue : reader_->GetInt(index, defaultValue);
}

std::string CEXArrayReader::GetString(int32_t index, const char* defaultValue) const
{
    if (reader_ == nullptr) {
        return OrEmpty(defaultValue);
    }
    CStringWrapper text;
    reader_->GetString(&text, index, OrEmpty(defaultValue));
    return text.GetString();
}

int32_t EXGetInt(const CInterfacePtr<IEXReader>& reader, const char* name)
{
    // A null tree side is caught by the holder, which then answers the default 0.
    return CEXTreeReader(TreeSide(reader)).GetInt(name, 0);
}

std::string EXGetString(const CInterfacePtr<IEXReader>& reader, const char* name, const char* defaultValue)
{
    IEXTreeReader* tree = TreeSide(reader);
    // The tree is tested here because the holder would answer the default: with "abc" as default,
    // an empty holder gives "" and not "abc".
    return tree == nullptr ? std::string() : CEXTreeReader(tree).GetString(name, defaultValue);
}

IEXTreeReader* EXFindEntry(const CInterfacePtr<IEXReader>& reader, const char* name)
{
    // The temporary holder owns nothing, so the pointer returned outlives it and stays tied to the
    // reader's data.
    return CEXTreeReader(TreeSide(reader)).FindEntry(name);
}

IEXArrayReader* EXGetArray(const CInterfacePtr<IEXReader>& reader, const char* name)
{
    return CEXTreeReader(TreeSide(reader)).GetArray(name);
}

}  // namespace common

/*
 * Reads the single records of the debug information (types, functions, structures and variable
 * sources) from a stream shared with the caller. Each Read takes its fields strictly in stored
 * order and returns false at the first one that fails, leaving the record partly filled. The
 * version chooses between layouts: 3 and 4 carry extra fields and argument lists, and types below
 * 6 give a dimension count where later ones nest their elements. CObjectType is the common part,
 * read by variable sources and by old function records, which turn it into signature text.
 */
#include "debugtools/debug_file_records.h"

#include "base/file_image.h"

namespace debugfile {

namespace {

// Versions 3 and 4 keep an argument list per function and build no signature.
bool HasOldFunctionLayout(std::int32_t version)
{
    return version == 3 || version == 4;
}

bool ReadArgumentText(fileimage::CFileImageAnalyser& in, std::int32_t version, std::string& signature)
{
    CObjectType type;
    std::string name;
    std::int32_t flag = 0;
    if (!type.Read(in, version) || !in.ReadString(name) || !in.ReadInt(flag)) {
        return false;
    }
    signature += type.GetDisplayName() + " " + name;
    if (flag == 1) {
        std::string discarded;
        // An argument flagged 1 carries two more four-byte fields and three strings. Their values
        // are dropped, but they have to be read past, or the next argument would begin in the
        // wrong place.
        return in.Skip(4) && in.Skip(4) && in.ReadString(discarded) && in.ReadString(discarded) &&
               in.ReadString(discarded);
    }
    return true;
}

}  // namespace

bool CountFits(std::int32_t count, std::size_t recordSize, const fileimage::CFileImageAnalyser& in)
{
    // Dividing the remaining bytes avoids the overflow a product could have. With 100 bytes left
    // and records of at least 12, a count of 8 passes and 9 does not. The record size must not be
    // 0.
    return count >= 0 && static_cast<std::size_t>(count) <= in.GetRemaining() / recordSize;
}

const IDebugFileObjType* CObjectType::GetElement(int n) const
{
    return n >= 0 && static_cast<std::size_t>(n) < m_elements.size()
               ? &m_elements[static_cast<std::size_t>(n)]
               : nullptr;
}

std::string CObjectType::GetDisplayName() const
{
    // The old layouts leave the innermost array level without its element: it
    // shows as unknown rather than following what is not there.
    if (m_code >= 78 && m_code <= 80 && m_elements.empty()) {
        return "???";
    }
    // Codes 78 to 80 reach this point only with at least one element, so the cases that use
    // m_elements[0] may do so without a test.
    switch (m_code) {
        case 0:
            return "void";
        case 2:
        case 10:
            return "int";
        case 3:
        case 11:
            return "float";
        case 4:
        case 12:
            return "string";
        case 5:
        case 13:
        case 63:
        case 64:
            return m_name;
        case 18:
            return "ref int";
        case 19:
            return "ref float";
        case 20:
            return "ref string";
        case 21:
        case 67:
        case 89:
            return "ref " + m_name;
        case 47:
        case 48:
            return "bool";
        case 51:
            return "ref bool";
        case 78:
        case 79:
            return "array<" + m_elements[0].GetDisplayName() + ">";
        case 80:
            return "ref array<" + m_elements[0].GetDisplayName() + ">";
        default:
            return "???";
    }
}

bool CObjectType::Read(fileimage::CFileImageAnalyser& in, std::int32_t version, int depth)
{
    // Nesting comes from the stream, so the limit is what bounds the recursion and the stack it
    // uses.
    if (depth >= kMaxTypeDepth) {
        return false;
    }
    m_elements.clear();
    std::int32_t dimensions = 0;
    // The dimension count lies between the code and the name, and only below version 6; from 6 on
    // the condition skips that read.
    if (!in.ReadInt(m_code) || (version < 6 && !in.ReadInt(dimensions)) || !in.ReadString(m_name)) {
        return false;
    }
    if (version >= 6) {
        std::uint32_t count = 0;
        // Tested before the resize, so that a false count cannot claim more elements than the
        // remaining bytes could hold.
        if (!in.ReadUInt(count) || count > in.GetRemaining() / kMinTypeRecordSize) {
            return false;
        }
        m_elements.resize(count);
        for (CObjectType& element : m_elements) {
            if (!element.Read(in, version, depth + 1)) {
                return false;
            }
        }
        return true;
    }
    // For other codes the dimension count has been read but has no effect.
    if (m_code < 78 || m_code > 81) {
        return true;
    }
    // Each dimension wraps one more level, so the nesting grows with the count.
    if (dimensions < 0 || dimensions > kMaxTypeDepth - depth - 2) {
        return false;
    }
    m_elements.emplace_back();
    for (std::int32_t i = 0; i < dimensions; ++i) {
        CObjectType& element = m_elements[0];
        element.m_code = m_code;
        element.m_name = m_name;
        std::vector<CObjectType> copy = m_elements;
        element.m_elements = std::move(copy);
    }
    return true;
}

bool CFunction::Read(fileimage::CFileImageAnalyser& in, std::int32_t version)
{
    if (HasOldFunctionLayout(version) && !in.Skip(4)) {
        return false;
    }
    if (!in.ReadString(m_name)) {
        return false;
    }
    if (HasOldFunctionLayout(version)) {
        CObjectType returnType;
        std::int32_t count = 0;
        // The return type is read only to move past it; it does not appear in the signature.
        if (!returnType.Read(in, version) || !in.ReadInt(count) ||
            !CountFits(count, kMinTypeRecordSize, in)) {
            return false;
        }
        // The old layouts get a signature put together here, such as "Foo(int a, string b)"; later
        // versions store the finished text.
        m_signature = m_name + "(";
        for (std::int32_t i = 0; i < count; ++i) {
            if (i != 0) {
                m_signature += ", ";
            }
            if (!ReadArgumentText(in, version, m_signature)) {
                return false;
            }
        }
        m_signature += ")";
    } else if (!in.ReadString(m_signature)) {
        return false;
    }
    return in.ReadString(m_text) && in.ReadInt(m_value);
}

IDebugFileFunction* CStruct::GetMethod(std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < m_methods.size()
               ? &m_methods[static_cast<std::size_t>(index)]
               : nullptr;
}

bool CStruct::Read(fileimage::CFileImageAnalyser& in, std::int32_t version)
{
    std::int32_t count = 0;
    if (!in.ReadString(m_name) || !in.ReadString(m_text) || !in.ReadInt(m_value) || !in.ReadInt(count) ||
        !CountFits(count, kMinFunctionRecordSize, in)) {
        return false;
    }
    // Sized once and then filled in place, so the addresses GetMethod gives out hold until the
    // structure is read again or destroyed.
    m_methods.resize(static_cast<std::size_t>(count));
    for (CFunction& method : m_methods) {
        if (!method.Read(in, version)) {
            return false;
        }
    }
    return true;
}

bool CVarSource::Read(fileimage::CFileImageAnalyser& in, std::int32_t version)
{
    // The old layouts have four more bytes after m_function, which must be skipped for the three
    // values behind them to line up.
    return in.ReadInt(m_kind) && in.ReadString(m_name) && in.ReadInt(m_p1) && in.ReadInt(m_p2) &&
           in.ReadInt(m_p3) && in.ReadInt(m_p4) && in.ReadInt(m_index) && m_type.Read(in, version) &&
           in.ReadInt(m_function) && (!HasOldFunctionLayout(version) || in.Skip(4)) &&
           in.ReadInt(m_intValue) && in.ReadFloat(m_floatValue) && in.ReadString(m_stringValue);
}

}  // namespace debugfile

// Compares two definition sets member by member and says where they first differ.
// Lines, constant names and column defaults are not compared: the text writer
// never carries them.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "data/ex_define_factory.h"
#include "data/ex_define_table.h"

namespace exfile::testing {

// Sets walks the named definitions and hands each pair to Definition, which picks Array, Table,
// Tree or Scalar by type. Containers call back into Definition for what they hold. The first
// mismatch stores its place in difference_, and the false result then ends every level of the
// walk.
class CModelCompare {
public:
    // Empty when equal.
    std::string Sets(const CDefineDataFactory& a, const CDefineDataFactory& b)
    {
        std::vector<std::string> names;
        a.GetAllNames(names);
        std::size_t withValue = 0;
        for (const std::string& name : names) {
            const CDefineData* left = a.Find(name);
            // A definition without a type is left out on both sides, so one that exists in only
            // one set makes no difference.
            if (left->GetType() == kTypeNone) {
                continue;
            }
            ++withValue;
            const CDefineData* right = b.Find(name);
            if (right == nullptr) {
                return "missing " + name;
            }
            // Only top-level tables and trees carry the attribute in text.
            if (left->HasAttribute() != right->HasAttribute() &&
                (left->GetType() == kTypeTable || left->GetType() == kTypeTree)) {
                return "attribute of " + name;
            }
            if (!Definition(*left, *right, name)) {
                return difference_;
            }
        }
        // The first loop has shown that each valued name of a is matched in b, so only extra names
        // in b are left to find. With 2 valued definitions in a and 3 in b, the counts give them
        // away.
        b.GetAllNames(names);
        std::size_t otherWithValue = 0;
        for (const std::string& name : names) {
            otherWithValue += b.Find(name)->GetType() != kTypeNone ? 1 : 0;
        }
        return withValue == otherWithValue ? std::string() : "different definition counts";
    }

private:
    // Returns false in every case, so a caller can record the place and fail in one expression. In
    // "equal || Differ(...)" it runs only on a mismatch.
    bool Differ(const std::string& where)
    {
        difference_ = where;
        return false;
    }

    bool Scalar(const CDefineData& a, const CDefineData& b, const std::string& where)
    {
        if (a.GetType() != b.GetType()) {
            return Differ(where + ": value type");
        }
        switch (a.GetType()) {
            case kTypeInt:
                return a.GetInt(0) == b.GetInt(0) || Differ(where + ": int");
            case kTypeFloat:
                // Compares the bits instead of the numbers: 0.0f and -0.0f differ, while a NaN
                // equals another with the same bits.
                return std::bit_cast<std::uint32_t>(a.GetFloat(0)) ==
                           std::bit_cast<std::uint32_t>(b.GetFloat(0)) ||
                       Differ(where + ": float");
            case kTypeString:
                return a.GetString("") == b.GetString("") || Differ(where + ": string");
            default:
                return true;
        }
    }

    bool Array(const CDefineDataArray& a, const CDefineDataArray& b, const std::string& where)
    {
        // Must come before the loop, which uses the count of a to index both arrays.
        if (a.GetCount() != b.GetCount()) {
            return Differ(where + ": element count");
        }
        for (std::int32_t i = 0; i < a.GetCount(); ++i) {
            if (!Definition(*a.GetElement(i), *b.GetElement(i), where + "[" + std::to_string(i) + "]")) {
                return false;
            }
        }
        return true;
    }

    bool Table(const CDefineDataTable& a, const CDefineDataTable& b, const std::string& where)
    {
        const CFormatDataList& fa = a.GetFormats();
        const CFormatDataList& fb = b.GetFormats();
        // Equal shapes let the loops below index both tables with the counts of a.
        if (fa.GetCount() != fb.GetCount() || a.CountRows() != b.CountRows()) {
            return Differ(where + ": table shape");
        }
        for (std::int32_t c = 0; c < fa.GetCount(); ++c) {
            const CFormatData& x = *fa.GetFormat(c);
            const CFormatData& y = *fb.GetFormat(c);
            // Columns are matched by position, so the same columns in another order count as a
            // difference.
            if (x.GetName() != y.GetName() || x.GetType() != y.GetType() || x.IsKey() != y.IsKey()) {
                return Differ(where + ": column " + std::to_string(c));
            }
        }
        for (std::int32_t r = 0; r < a.CountRows(); ++r) {
            // A row is compared as an array of cells, so a wrong number in the second cell of the
            // first row of "t" reads "t row 0[1]: int".
            if (!Array(*a.GetRow(r), *b.GetRow(r), where + " row " + std::to_string(r))) {
                return false;
            }
        }
        return true;
    }

    // A value object of type none counts the same as no value object at all.
    static bool HoldsValue(const CDefineData* value)
    {
        return value != nullptr && value->GetType() != kTypeNone;
    }

    // Children are paired by position, so their order matters and repeated names still line up.
    bool Tree(const CDefineDataTree& a, const CDefineDataTree& b, const std::string& where)
    {
        const auto& ca = a.GetChildren();
        const auto& cb = b.GetChildren();
        if (ca.size() != cb.size()) {
            return Differ(where + ": child count");
        }
        for (std::size_t i = 0; i < ca.size(); ++i) {
            const std::string at = where + "." + ca[i]->GetName();
            if (ca[i]->GetName() != cb[i]->GetName()) {
                return Differ(at + ": node name");
            }
            const bool va = HoldsValue(ca[i]->GetValue());
            if (va != HoldsValue(cb[i]->GetValue())) {
                return Differ(at + ": node value");
            }
            // A node with a value is compared by that value alone and its children are not
            // visited; other nodes recurse. The check above ensures that both values exist before
            // they are dereferenced.
            if (va ? !Definition(*ca[i]->GetValue(), *cb[i]->GetValue(), at) : !Tree(*ca[i], *cb[i], at)) {
                return false;
            }
        }
        return true;
    }

    // The types must agree before the switch, because it looks only at the type of a to choose the
    // accessor for both sides.
    bool Definition(const CDefineData& a, const CDefineData& b, const std::string& where)
    {
        if (a.GetType() != b.GetType()) {
            return Differ(where + ": value type");
        }
        switch (a.GetType()) {
            case kTypeArray:
                return Array(*a.GetArray(), *b.GetArray(), where);
            case kTypeTable:
                return Table(*a.GetTable(), *b.GetTable(), where);
            case kTypeTree:
                return Tree(*a.GetTree(), *b.GetTree(), where);
            default:
                return Scalar(a, b, where);
        }
    }

    // Has meaning only after a comparison returned false. It is not cleared on success.
    std::string difference_;
};

}  // namespace exfile::testing

// The messages an instruction or a call reports when a page it needs cannot be had; each takes the
// page number.
#pragma once

#include "base/sjis_literal.h"

namespace ryn3vm {

inline constexpr auto& kNoPage = "ページの取得に失敗しました\nページ番号 = %d"_sj;
inline constexpr auto& kNoLocalPage = "ローカルページの取得に失敗しました\nページ番号 = %d"_sj;
inline constexpr auto& kNoParentPage = "親関数ページの取得に失敗しました\nページ番号 = %d"_sj;
inline constexpr auto& kNoStringPage = "文字列ページの取得に失敗しました\nページ番号 = %d"_sj;
inline constexpr auto& kNoStructPage = "構造体ページの取得に失敗しました\nページ番号 = %d"_sj;
inline constexpr auto& kNoArrayPage = "配列ページの取得に失敗しました\nページ番号 = %d"_sj;
inline constexpr auto& kNoDelegatePage = "delegateページの取得に失敗しました\nページ番号 = %d"_sj;

}  // namespace ryn3vm

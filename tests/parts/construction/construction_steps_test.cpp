/*
 * Runs lists of construction steps through CConstructionWorker and checks the surface that comes
 * back, the failed flag and the text that was logged. A list starts with a step that creates the
 * surface, and later steps draw on it in order. FailingStep and its table of texts cover failure,
 * command by command; the fixtures after it add short helpers that make steps, build them and read
 * pixels. Within one test the builds share a worker and its cache, and log entries pile up, so the
 * tests compare counts before and after or look at the newest entry. Expected pixels are exact
 * wherever the arithmetic is fixed, so a change of rounding in a step shows up here.
 */
#include "parts/construction/construction_steps.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "cgconv/container_writers.h"
#include "construction_fixture.h"
#include "fontpack/font_pack_writer.h"
#include "images/graph.h"
#include "images/rect_fill.h"
#include "images/shape_canvas.h"
#include "images/shape_circles.h"
#include "images/shape_lines.h"
#include "images/text_fixture.h"
#include "images/text_surface_manager.h"
#include "parts/sprites/sprite_surface.h"
#include "support/thread_cpu_time.h"

namespace partsengine {
namespace {

// One record per command that makes its step fail, on an 8 x 8 surface with an alpha map.
CConstructionProcess FailingStep(int32_t command)
{
    // The messages show how destination is laid out: 0 and 1 hold the position, 2 and 3 a line's
    // second point, 4 and 5 the width and height. Each branch fills just what its commands use or
    // print, and the rest keeps its default.
    CConstructionProcess s;
    s.command = command;
    // Four different values, so a message that swaps two channels or prints the wrong one cannot
    // match its expected text.
    const int32_t colour[4] = {11, 12, 13, 14};
    std::copy(colour, colour + 4, s.color1);
    // The creating commands fail on a width of 0. The height of 5 is valid and only has to turn up
    // in the text.
    if (command <= 1) {
        s.destination[4] = 0;
        s.destination[5] = 5;
    } else if (command == 2 || command == 29 || (command >= 11 && command <= 14) ||
               (command >= 19 && command <= 22)) {
        // No CG of this name is added by the test, so the lookup fails before any geometry
        // matters. The numbers 1 to 8 are all different, which proves that each source and paste
        // field lands behind its own label.
        s.cgName = "nothing";
        s.source[0] = 1;
        s.source[1] = 2;
        s.source[2] = 3;
        s.source[3] = 4;
        s.destination[0] = 5;
        s.destination[1] = 6;
        s.destination[4] = 7;
        s.destination[5] = 8;
    } else if (command == 7 || command == 8 || command == 23 || command == 24) {
        // One dash whose bar, spacing included, has no width.
        s.destination[0] = 1;
        s.destination[1] = 2;
        s.text = "―"_sj;
        s.characterSpacing = -5;
    } else if (command < 30 && command != 10 && command != 18) {
        // These commands work on a rectangle, and x 100 puts the 2 x 2 area wholly to the right of
        // the 8 pixel wide surface. A rectangle that overlaps the surface in part would be clipped
        // by a fill and succeed.
        s.destination[0] = 100;
        s.destination[4] = 2;
        s.destination[5] = 2;
        s.blur = 3;
    } else if (command == 18 || (command >= 30 && command <= 33)) {
        // The line has to be thick: with a width of 1 the direct commands 18, 30 and 31 accept a
        // line off the surface, as AShapeOffTheSurface shows. A width of 5 with nothing on the
        // surface is refused in all five modes.
        s.destination[0] = 2000000000;
        s.destination[1] = 2000000000;
        s.destination[2] = 2000000001;
        s.destination[3] = 2000000001;
        s.lineWidth = 5;
        s.round1 = true;
    } else if ((command >= 34 && command <= 38) || (command >= 43 && command <= 47)) {
        // Four integers make two vertices, which is the count the messages print. Both lie far
        // right of the surface, and the width of 5 again makes the rasteriser refuse. Only round1
        // is set, so the text must show 1 for the rounded ends and 0 for the rounded corners.
        s.points = {1073741800, 1, 1073741900, 1};
        s.lineWidth = 5;
        s.round1 = true;
    } else if (command == 10 || (command >= 39 && command <= 42)) {
        // The far corner lies beyond int.
        s.destination[0] = 2147483646;
        s.destination[1] = 1;
        // The last column is x + width - 1, here 2147483646 + 4 - 1 = 2147483649, while int ends
        // at 2147483647.
        s.destination[4] = 4;
        s.destination[5] = 4;
        s.lineWidth = 3;
        s.round2 = true;
        s.rotation = 7;
    } else if (command >= 88 && command <= 97) {
        // The branch serves two families: 88 to 92 read the rectangle from destination, 93 to 97
        // read the triangle from points. Both shapes begin at (100, 100), outside the surface, and
        // six integers give the three vertices that the polygon messages print.
        s.destination[0] = 100;
        s.destination[1] = 100;
        s.destination[4] = 4;
        s.destination[5] = 4;
        s.points = {100, 100, 110, 100, 110, 110};
        s.round2 = true;
        s.rotation = 7;
    } else {
        // Left over are the round shapes, 48 to 87 and 98 upwards. For them 100 would not be far
        // enough, since the direct modes simply draw nothing there and succeed, so the position
        // goes up to 2000000000. Size and radii are both set because the commands come in pairs,
        // one placed by its centre and radii, the next by a rectangle.
        s.destination[0] = 2000000000;
        s.destination[1] = 2000000000;
        s.destination[4] = 6;
        s.destination[5] = 4;
        s.radiusX = 3;
        s.radiusY = 4;
        s.lineWidth = 2;
        s.round1 = true;
        s.rotation = 7;
        s.arcStart = 10;
        s.arcSweep = 90;
    }
    return s;
}

using ConstructionStepMessages = ConstructionTest;

// Builds one failing list per command and compares the whole message. The list of texts is indexed
// by the command number, so its order is the command order and it needs an entry for each number
// below kConstructionCommandCount.
TEST_F(ConstructionStepMessages, EveryCommandFailsWithItsOwnText)
{
    // From 48 on, a round family takes ten entries: the modes pixel, pixel and alpha, alpha only,
    // blend and alpha blend, each first by centre and then by rectangle. The alpha blend circle by
    // centre is therefore 48 + 2 x 4 = 56. Inserting a text in the middle shifts all those after
    // it to the wrong command.
    const std::
        vector<std::string>
            expected =
                {
                    "【構築手順】サーフェイスの作成に失敗しました。幅：0 高さ：5\n"_sj,
                    "【構築手順】ピクセルのみサーフェイスの作成に失敗しました。幅：0 高さ：5\n"_sj,
                    "【構築手順】ＣＧサーフェイスの作成に失敗しました。ＣＧ名：nothing\n"_sj,
                    "【構築手順】塗りつぶしに失敗しました。Ｘ：100 Ｙ：0 幅：2 高さ：2 Ｒ：11 Ｇ：12 Ｂ：13\n"_sj,
                    "【構築手順】ブレンド塗りつぶしに失敗しました。Ｘ：100 Ｙ：0 幅：2 高さ：2 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14\n"_sj,
                    "【構築手順】アルファのみ塗りつぶしに失敗しました。Ｘ：100 Ｙ：0 幅：2 高さ：2 Ａ：14\n"_sj,
                    "【構築手順】アルファ込み塗りつぶしに失敗しました。Ｘ：100 Ｙ：0 幅：2 高さ：2 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14\n"_sj,
                    "【構築手順】テキスト書き込みに失敗しました。Ｘ：1 Ｙ：2 テキスト：―\n"_sj,
                    "【構築手順】テキスト書き込みに失敗しました。Ｘ：1 Ｙ：2 テキスト：―\n"_sj,
                    "【構築手順】グラデーションの書き込みに失敗しました。Ｘ：100 Ｙ：0 幅：2 高さ：2\n"_sj,
                    "【構築手順】矩形描画（ピクセル）に失敗しました。Ｘ：2147483646 Ｙ：1 幅：4 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 線幅：3 角丸め：1 角度：7\n"_sj,
                    "【構築手順】ＣＧ部分ブレンドに失敗しました。切り取りＸ：1 切り取りＹ：2 切り取り幅：3 切り取り高さ：4 貼り付けＸ：5 貼り付けＹ：6 貼り付け幅：7 貼り付け高さ：8\n"_sj,
                    "【構築手順】ＣＧ部分コピーに失敗しました。切り取りＸ：1 切り取りＹ：2 切り取り幅：3 切り取り高さ：4 貼り付けＸ：5 貼り付けＹ：6 貼り付け幅：7 貼り付け高さ：8\n"_sj,
                    "【構築手順】ＣＧ部分拡大縮小ブレンドに失敗しました。切り取りＸ：1 切り取りＹ：2 切り取り幅：3 切り取り高さ：4 貼り付けＸ：5 貼り付けＹ：6 貼り付け幅：7 貼り付け高さ：8\n"_sj,
                    "【構築手順】ＣＧ部分拡大縮小コピーに失敗しました。切り取りＸ：1 切り取りＹ：2 切り取り幅：3 切り取り高さ：4 貼り付けＸ：5 貼り付けＹ：6 貼り付け幅：7 貼り付け高さ：8\n"_sj,
                    "【構築手順】グレイスケールフィルタに失敗しました。Ｘ：100 Ｙ：0 幅：2 高さ：2\n"_sj,
                    "【構築手順】加算フィルタに失敗しました。Ｘ：100 Ｙ：0 幅：2 高さ：2 Ｒ：11 Ｇ：12 Ｂ：13\n"_sj,
                    "【構築手順】乗算フィルタに失敗しました。Ｘ：100 Ｙ：0 幅：2 高さ：2 Ｒ：11 Ｇ：12 Ｂ：13\n"_sj,
                    "【構築手順】線描画（ピクセル）に失敗しました。Ｘ１：2000000000 Ｙ１：2000000000 Ｘ２：2000000001 Ｙ２：2000000001 Ｒ：11 Ｇ：12 Ｂ：13 線幅：5 丸め：1 角度：0\n"_sj,
                    "【構築手順】ＣＧ部分アルファブレンドに失敗しました。切り取りＸ：1 切り取りＹ：2 切り取り幅：3 切り取り高さ：4 貼り付けＸ：5 貼り付けＹ：6 貼り付け幅：7 貼り付け高さ：8\n"_sj,
                    "【構築手順】ＣＧ部分拡大縮小アルファブレンドに失敗しました。切り取りＸ：1 切り取りＹ：2 切り取り幅：3 切り取り高さ：4 貼り付けＸ：5 貼り付けＹ：6 貼り付け幅：7 貼り付け高さ：8\n"_sj,
                    "【構築手順】ＣＧ部分アルファ塗りに失敗しました。切り取りＸ：1 切り取りＹ：2 切り取り幅：3 切り取り高さ：4 貼り付けＸ：5 貼り付けＹ：6 貼り付け幅：7 貼り付け高さ：8\n"_sj,
                    "【構築手順】ＣＧ部分拡大縮小アルファ塗りに失敗しました。切り取りＸ：1 切り取りＹ：2 切り取り幅：3 切り取り高さ：4 貼り付けＸ：5 貼り付けＹ：6 貼り付け幅：7 貼り付け高さ：8\n"_sj,
                    "【構築手順】テキスト書き込みに失敗しました。Ｘ：1 Ｙ：2 テキスト：―\n"_sj,
                    "【構築手順】テキスト書き込みに失敗しました。Ｘ：1 Ｙ：2 テキスト：―\n"_sj,
                    "【構築手順】アルファマップグラデーションの書き込みに失敗しました。Ｘ：100 Ｙ：0 幅：2 高さ：2\n"_sj,
                    "【構築手順】アルファマップグラデーションの書き込みに失敗しました。Ｘ：100 Ｙ：0 幅：2 高さ：2\n"_sj,
                    "【構築手順】横ブラーに失敗しました。Ｘ：100 Ｙ：0 幅：2 高さ：2 ブラー値：3\n"_sj,
                    "【構築手順】縦ブラーに失敗しました。Ｘ：100 Ｙ：0 幅：2 高さ：2 ブラー値：3\n"_sj,
                    "【構築手順】ＣＧブレンドに失敗しました。貼り付けＸ：5 貼り付けＹ：6\n"_sj,
                    "【構築手順】線描画（ピクセル＆アルファ）に失敗しました。Ｘ１：2000000000 Ｙ１：2000000000 Ｘ２：2000000001 Ｙ２：2000000001 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：5 丸め：1 角度：0\n"_sj,
                    "【構築手順】線描画（アルファ）に失敗しました。Ｘ１：2000000000 Ｙ１：2000000000 Ｘ２：2000000001 Ｙ２：2000000001 Ａ：14 線幅：5 丸め：1 角度：0\n"_sj,
                    "【構築手順】線の描画（ブレンド）に失敗しました。Ｘ１：2000000000 Ｙ１：2000000000 Ｘ２：2000000001 Ｙ２：2000000001 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：5 丸め：1 角度：0\n"_sj,
                    "【構築手順】線の描画（アルファブレンド）に失敗しました。Ｘ１：2000000000 Ｙ１：2000000000 Ｘ２：2000000001 Ｙ２：2000000001 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：5 丸め：1 角度：0\n"_sj,
                    "【構築手順】連続線描画（ピクセル）に失敗しました。頂点数：2 Ｒ：11 Ｇ：12 Ｂ：13 線幅：5 端丸め：1 角丸め：0 角度：0\n"_sj,
                    "【構築手順】連続線描画（ピクセル＆アルファ）に失敗しました。頂点数：2 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：5 端丸め：1 角丸め：0 角度：0\n"_sj,
                    "【構築手順】連続線描画（アルファ）に失敗しました。頂点数：2 Ａ：14 線幅：5 端丸め：1 角丸め：0 角度：0\n"_sj,
                    "【構築手順】連続線描画（ブレンド）に失敗しました。頂点数：2 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：5 端丸め：1 角丸め：0 角度：0\n"_sj,
                    "【構築手順】連続線描画（アルファブレンド）に失敗しました。頂点数：2 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：5 端丸め：1 角丸め：0 角度：0\n"_sj,
                    "【構築手順】矩形描画（ピクセル＆アルファ）に失敗しました。Ｘ：2147483646 Ｙ：1 幅：4 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：3 角丸め：1 角度：7\n"_sj,
                    "【構築手順】矩形描画（アルファのみ）に失敗しました。Ｘ：2147483646 Ｙ：1 幅：4 高さ：4 Ａ：14 線幅：3 角丸め：1 角度：7\n"_sj,
                    "【構築手順】矩形描画（ブレンド）に失敗しました。Ｘ：2147483646 Ｙ：1 幅：4 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：3 角丸め：1 角度：7\n"_sj,
                    "【構築手順】矩形描画（アルファブレンド）に失敗しました。Ｘ：2147483646 Ｙ：1 幅：4 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：3 角丸め：1 角度：7\n"_sj,
                    "【構築手順】多角形描画（ピクセル）に失敗しました。頂点数：2 Ｒ：11 Ｇ：12 Ｂ：13 線幅：5 角丸め：0 角度：0\n"_sj,
                    "【構築手順】多角形描画（ピクセル＆アルファ）に失敗しました。頂点数：2 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：5 角丸め：0 角度：0\n"_sj,
                    "【構築手順】多角形描画（アルファのみ）に失敗しました。頂点数：2 Ａ：14 線幅：5 角丸め：0 角度：0\n"_sj,
                    "【構築手順】多角形描画（ブレンド）に失敗しました。頂点数：2 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：5 角丸め：0 角度：0\n"_sj,
                    "【構築手順】多角形描画（アルファブレンド）に失敗しました。頂点数：2 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：5 角丸め：0 角度：0\n"_sj,
                    "【構築手順】円描画（ピクセル）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 半径：3 Ｒ：11 Ｇ：12 Ｂ：13 線幅：2\n"_sj,
                    "【構築手順】円描画：矩形指定（ピクセル）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 線幅：2\n"_sj,
                    "【構築手順】円描画（ピクセル＆アルファ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 半径：3 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2\n"_sj,
                    "【構築手順】円描画：矩形指定（ピクセル＆アルファ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2\n"_sj,
                    "【構築手順】円描画（アルファのみ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 半径：3 Ａ：14 線幅：2\n"_sj,
                    "【構築手順】円描画：矩形指定（アルファのみ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ａ：14 線幅：2\n"_sj,
                    "【構築手順】円描画（ブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 半径：3 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2\n"_sj,
                    "【構築手順】円描画：矩形指定（ブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2\n"_sj,
                    "【構築手順】円描画（アルファブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 半径：3 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2\n"_sj,
                    "【構築手順】円描画：矩形指定（アルファブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2\n"_sj,
                    "【構築手順】楕円描画（ピクセル）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 Ｒ：11 Ｇ：12 Ｂ：13 線幅：2 角度：7\n"_sj,
                    "【構築手順】楕円描画：矩形指定（ピクセル）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 線幅：2 角度：7\n"_sj,
                    "【構築手順】楕円描画（ピクセル＆アルファ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】楕円描画：矩形指定（ピクセル＆アルファ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】楕円描画（アルファのみ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】楕円描画：矩形指定（アルファのみ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】楕円描画（ブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】楕円描画：矩形指定（ブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】楕円描画（アルファブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】楕円描画：矩形指定（アルファブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】円弧描画（ピクセル）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 線幅：2 丸め：1 角度：7\n"_sj,
                    "【構築手順】円弧描画：矩形指定（ピクセル）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 線幅：2 丸め：1 角度：7\n"_sj,
                    "【構築手順】円弧描画（ピクセル＆アルファ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 丸め：1 角度：7\n"_sj,
                    "【構築手順】円弧描画：矩形指定（ピクセル＆アルファ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 丸め：1 角度：7\n"_sj,
                    "【構築手順】円弧描画（アルファのみ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ａ：14 線幅：2 丸め：1 角度：7\n"_sj,
                    "【構築手順】円弧描画：矩形指定（アルファのみ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ａ：14 線幅：2 丸め：1 角度：7\n"_sj,
                    "【構築手順】円弧描画（ブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 丸め：1 角度：7\n"_sj,
                    "【構築手順】円弧描画：矩形指定（ブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 丸め：1 角度：7\n"_sj,
                    "【構築手順】円弧描画（アルファブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 丸め：1 角度：7\n"_sj,
                    "【構築手順】円弧描画：矩形指定（アルファブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 丸め：1 角度：7\n"_sj,
                    "【構築手順】扇形描画（ピクセル）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 線幅：2 角度：7\n"_sj,
                    "【構築手順】扇形描画：矩形指定（ピクセル）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 線幅：2 角度：7\n"_sj,
                    "【構築手順】扇形描画（ピクセル＆アルファ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】扇形描画：矩形指定（ピクセル＆アルファ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】扇形描画（アルファのみ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】扇形描画：矩形指定（アルファのみ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】扇形描画（ブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】扇形描画：矩形指定（ブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】扇形描画（アルファブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】扇形描画：矩形指定（アルファブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 線幅：2 角度：7\n"_sj,
                    "【構築手順】矩形塗りつぶし（ピクセル）に失敗しました。Ｘ：100 Ｙ：100 幅：4 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 角丸め：1 角度：7\n"_sj,
                    "【構築手順】矩形塗りつぶし（ピクセル＆アルファ）に失敗しました。Ｘ：100 Ｙ：100 幅：4 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角丸め：1 角度：7\n"_sj,
                    "【構築手順】矩形塗りつぶし（アルファのみ）に失敗しました。Ｘ：100 Ｙ：100 幅：4 高さ：4 Ａ：14 角丸め：1 角度：7\n"_sj,
                    "【構築手順】矩形塗りつぶし（ブレンド）に失敗しました。Ｘ：100 Ｙ：100 幅：4 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角丸め：1 角度：7\n"_sj,
                    "【構築手順】矩形塗りつぶし（アルファブレンド）に失敗しました。Ｘ：100 Ｙ：100 幅：4 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角丸め：1 角度：7\n"_sj,
                    "【構築手順】多角形塗りつぶし（ピクセル）に失敗しました。頂点数：3 Ｒ：11 Ｇ：12 Ｂ：13 丸め：1 角度：7\n"_sj,
                    "【構築手順】多角形塗りつぶし（ピクセル＆アルファ）に失敗しました。頂点数：3 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 丸め：1 角度：7\n"_sj,
                    "【構築手順】多角形塗りつぶし（アルファのみ）に失敗しました。頂点数：3 Ａ：14 丸め：1 角度：7\n"_sj,
                    "【構築手順】多角形塗りつぶし（ブレンド）に失敗しました。頂点数：3 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 丸め：1 角度：7\n"_sj,
                    "【構築手順】多角形塗りつぶし（アルファブレンド）に失敗しました。頂点数：3 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 丸め：1 角度：7\n"_sj,
                    "【構築手順】円塗りつぶし（ピクセル）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 半径：3 Ｒ：11 Ｇ：12 Ｂ：13\n"_sj,
                    "【構築手順】円塗りつぶし：矩形指定（ピクセル）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13\n"_sj,
                    "【構築手順】円塗りつぶし（ピクセル＆アルファ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 半径：3 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14\n"_sj,
                    "【構築手順】円塗りつぶし：矩形指定（ピクセル＆アルファ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14\n"_sj,
                    "【構築手順】円塗りつぶし（アルファのみ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 半径：3 Ａ：14\n"_sj,
                    "【構築手順】円塗りつぶし：矩形指定（アルファのみ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ａ：14\n"_sj,
                    "【構築手順】円塗りつぶし（ブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 半径：3 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14\n"_sj,
                    "【構築手順】円塗りつぶし：矩形指定（ブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14\n"_sj,
                    "【構築手順】円塗りつぶし（アルファブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 半径：3 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14\n"_sj,
                    "【構築手順】円塗りつぶし：矩形指定（アルファブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14\n"_sj,
                    "【構築手順】楕円塗りつぶし（ピクセル）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 Ｒ：11 Ｇ：12 Ｂ：13 角度：7\n"_sj,
                    "【構築手順】楕円塗りつぶし：矩形指定（ピクセル）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 角度：7\n"_sj,
                    "【構築手順】楕円塗りつぶし（ピクセル＆アルファ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角度：7\n"_sj,
                    "【構築手順】楕円塗りつぶし：矩形指定（ピクセル＆アルファ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角度：7\n"_sj,
                    "【構築手順】楕円塗りつぶし（アルファのみ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 Ａ：14 角度：7\n"_sj,
                    "【構築手順】楕円塗りつぶし：矩形指定（アルファのみ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ａ：14 角度：7\n"_sj,
                    "【構築手順】楕円塗りつぶし（ブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角度：7\n"_sj,
                    "【構築手順】楕円塗りつぶし：矩形指定（ブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角度：7\n"_sj,
                    "【構築手順】楕円塗りつぶし（アルファブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角度：7\n"_sj,
                    "【構築手順】楕円塗りつぶし：矩形指定（アルファブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角度：7\n"_sj,
                    "【構築手順】扇形塗りつぶし（ピクセル）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 角度：7\n"_sj,
                    "【構築手順】扇形塗りつぶし：矩形指定（ピクセル）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 角度：7\n"_sj,
                    "【構築手順】扇形塗りつぶし（ピクセル＆アルファ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角度：7\n"_sj,
                    "【構築手順】扇形塗りつぶし：矩形指定（ピクセル＆アルファ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角度：7\n"_sj,
                    "【構築手順】扇形塗りつぶし（アルファのみ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ａ：14 角度：7\n"_sj,
                    "【構築手順】扇形塗りつぶし：矩形指定（アルファのみ）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ａ：14 角度：7\n"_sj,
                    "【構築手順】扇形塗りつぶし（ブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角度：7\n"_sj,
                    "【構築手順】扇形塗りつぶし：矩形指定（ブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角度：7\n"_sj,
                    "【構築手順】扇形塗りつぶし（アルファブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 長径：3 短径：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角度：7\n"_sj,
                    "【構築手順】扇形塗りつぶし：矩形指定（アルファブレンド）に失敗しました。Ｘ：2000000000 Ｙ：2000000000 幅：6 高さ：4 開始角度：10 移動角度：90 Ｒ：11 Ｇ：12 Ｂ：13 Ａ：14 角度：7\n"_sj,
                };
    StartCGManager();
    CConstructionWorker worker;
    for (int32_t command = 0; command < kConstructionCommandCount; ++command) {
        // The log is not emptied between commands, so each round counts from what is already
        // there.
        const size_t before = StepMessages().size();
        CConstructionProcessList list;
        // Commands 0 to 2 create the surface themselves. The others need one to work on, and it
        // has an alpha map so that alpha commands reach their own failure instead of stopping at
        // the missing map.
        if (command > 2) {
            list.Add(CConstructionProcess::CreateSurface(8, 8));
        }
        list.Add(FailingStep(command));
        // Starts as false, so the check below passes only if the worker really set it.
        bool failed = false;
        worker.Build(list, failed);
        EXPECT_TRUE(failed) << command;
        const std::vector<std::string> messages = StepMessages();
        // Exactly one message per failure: a step that logs twice, or not at all, fails here.
        // Being fatal, the check also keeps back() away from an empty list.
        ASSERT_EQ(messages.size(), before + 1) << command;
        EXPECT_EQ(messages.back(), expected[static_cast<size_t>(command)]) << command;
    }
}

using cgtest::Colour;
using cgtest::PixelAt;

// Base fixture for the tests that look at pixels. On makes a list with a surface in it, At and
// Shape make the steps for that list, and Build runs it and checks the outcome. Because the
// returned surface is shared with the worker's cache, the tests only read it.
class ConstructionStepTest : public ConstructionTest {
protected:
    // Builds on the test's own worker; the surface is shared with its cache.
    SurfaceHolder Build(const CConstructionProcessList& list, bool expectFailure = false)
    {
        // Starts as the opposite of what is expected, so a worker that never writes the flag is
        // noticed in both directions.
        bool failed = !expectFailure;
        SurfaceHolder surface = worker.Build(list, failed);
        // A non-fatal check, because googletest allows the fatal ones only in functions returning
        // void. The surface is handed back even after a failure, and several tests look at what
        // was drawn before the step that failed.
        EXPECT_EQ(failed, expectFailure);
        return surface;
    }
    // A list starting with an opaque black w x h surface (with alpha map), or one without alpha map.
    static CConstructionProcessList On(int32_t w, int32_t h,
                                       std::initializer_list<CConstructionProcess> steps,
                                       bool alphaMap = true)
    {
        // The creation step must come first, since the steps after it draw on the surface it
        // makes.
        CConstructionProcessList list;
        list.Add(alphaMap ? CConstructionProcess::CreateSurface(w, h)
                          : CConstructionProcess::CreatePixelOnlySurface(w, h));
        for (const CConstructionProcess& step : steps) {
            list.Add(step);
        }
        return list;
    }
    // Moves a step without touching its size: the step comes in by value, only the position is
    // overwritten, and the changed copy goes back. This lets a factory call be placed inline in a
    // list.
    static CConstructionProcess At(CConstructionProcess step, int32_t x, int32_t y)
    {
        step.destination[0] = x;
        step.destination[1] = y;
        return step;
    }
    // Fills destination in its raw order, so a shape given by a rectangle needs two zeros before
    // its size: {10, 20, 0, 0, 4, 3} is 4 x 3 at (10, 20). Lists may be shorter than the arrays,
    // and the remaining elements keep their defaults, but they must not be longer.
    static CConstructionProcess Shape(int32_t command, std::initializer_list<int32_t> destination,
                                      std::initializer_list<int32_t> colour, int32_t lineWidth = 1)
    {
        CConstructionProcess step;
        step.command = command;
        std::copy(destination.begin(), destination.end(), step.destination);
        std::copy(colour.begin(), colour.end(), step.color1);
        step.lineWidth = lineWidth;
        return step;
    }
    // Every pixel, alpha included, of two equal-sized surfaces.
    static void ExpectSamePixels(ISurface* a, ISurface* b)
    {
        // The fatal checks leave this helper at the first difference, so one shifted shape gives
        // one report and not hundreds. They do not end the calling test, which carries on after
        // the call. The size checks must come before the loops, because b is read with the bounds
        // of a.
        ASSERT_TRUE(a != nullptr && b != nullptr);
        ASSERT_EQ(a->GetWidth(), b->GetWidth());
        ASSERT_EQ(a->GetHeight(), b->GetHeight());
        for (int y = 0; y < a->GetHeight(); ++y) {
            for (int x = 0; x < a->GetWidth(); ++x) {
                ASSERT_EQ(PixelAt(a, x, y), PixelAt(b, x, y)) << x << ", " << y;
            }
        }
    }

    // Googletest makes a new fixture object for each test, so the cache starts afresh with every
    // test but is shared by the builds inside one.
    CConstructionWorker worker;
};

using ConstructionSurfaceSteps = ConstructionStepTest;

// A creation step in the middle of a list discards what was drawn before it: the second list ends
// with a 3 x 2 black surface, with neither the size nor the grey of the first.
TEST_F(ConstructionSurfaceSteps, CreationGivesOpaqueBlackAndALaterCreationStartsAgain)
{
    SurfaceHolder s = Build(On(10, 5, {CConstructionProcess::Fill(10, 5, 9, 9, 9)}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetWidth(), 10);
    EXPECT_EQ(s->GetHeight(), 5);
    // (9, 4) is the last pixel of a 10 x 5 surface, so the fill has to reach both far edges.
    EXPECT_EQ(PixelAt(s.Get(), 9, 4), (Colour{9, 9, 9, 255}));
    SurfaceHolder again = Build(
        On(10, 5, {CConstructionProcess::Fill(10, 5, 9, 9, 9), CConstructionProcess::CreateSurface(3, 2)}));
    EXPECT_EQ(again->GetWidth(), 3);
    EXPECT_EQ(PixelAt(again.Get(), 2, 1), (Colour{0, 0, 0, 255}));
    SurfaceHolder pixelOnly = Build(On(4, 4, {}, false));
    EXPECT_FALSE(pixelOnly->HasAlpha());
}

TEST_F(ConstructionSurfaceSteps, FillsClipToTheSurfaceAndTheWholeFlagIgnoresTheRectangle)
{
    // The 8 x 8 rectangle moved to (4, -4) covers columns 4 to 11 and rows -4 to 3, of which
    // columns 4 to 7 and rows 0 to 3 are on the surface. The three pixels checked are its lower
    // left corner, the neighbour to the left and the one below.
    SurfaceHolder half = Build(On(8, 8, {At(CConstructionProcess::Fill(8, 8, 200, 0, 0), 4, -4)}));
    EXPECT_EQ(PixelAt(half.Get(), 4, 3), (Colour{200, 0, 0, 255}));
    EXPECT_EQ(PixelAt(half.Get(), 3, 3), (Colour{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(half.Get(), 4, 4), (Colour{0, 0, 0, 255}));
    CConstructionProcess whole = At(CConstructionProcess::Fill(1, 1, 0, 200, 0), 100, 100);
    // Without the flag this 1 x 1 rectangle at (100, 100) would miss the surface and the step
    // would fail.
    whole.whole = true;
    SurfaceHolder all = Build(On(8, 8, {whole}));
    EXPECT_EQ(PixelAt(all.Get(), 7, 7), (Colour{0, 200, 0, 255}));
    CConstructionProcess blend = CConstructionProcess::BlendFill(8, 8, 255, 255, 255);
    // A weight of 128 turns white over black into 128 here, while the shape steps reach only 127
    // for the same values because they shift by 8 bits. The target's alpha is left at 255.
    blend.color1[3] = 128;
    EXPECT_EQ(PixelAt(Build(On(8, 8, {blend})).Get(), 0, 0), (Colour{128, 128, 128, 255}));
    // This fill replaces the alpha along with the colour: the opaque surface ends up at 40.
    CConstructionProcess alpha = CConstructionProcess::FillWithAlpha(8, 8, 1, 2, 3, 40);
    EXPECT_EQ(PixelAt(Build(On(8, 8, {alpha})).Get(), 5, 5), (Colour{1, 2, 3, 40}));
}

// A weight outside the blend table's rows is refused by the surface; the step reports it.
TEST_F(ConstructionSurfaceSteps, BlendFillWithAWeightOutsideTheTableFails)
{
    // One value above the range and one below it. The message must print the weight as it was
    // given, not a clamped one.
    for (int32_t weight : {300, -1}) {
        CConstructionProcess blend = CConstructionProcess::BlendFill(8, 8, 1, 2, 3);
        blend.color1[3] = weight;
        Build(On(8, 8, {blend}), true);
        EXPECT_EQ(
            StepMessages().back(),
            "【構築手順】ブレンド塗りつぶしに失敗しました。Ｘ：0 Ｙ：0 幅：8 高さ：8 Ｒ：1 Ｇ：2 Ｂ：3 Ａ："_sj +
                std::to_string(weight) + "\n");
    }
}

TEST_F(ConstructionSurfaceSteps, AlphaFillsOnASurfaceWithoutAlphaMap)
{
    // Made from an ordinary fill by changing its command to 5, the alpha-only fill. On a surface
    // without an alpha map it has nothing to write to, so it is skipped with a log entry and the
    // build still counts as successful.
    CConstructionProcess alphaOnly = CConstructionProcess::Fill(4, 4, 0, 0, 0);
    alphaOnly.command = 5;
    alphaOnly.color1[3] = 9;
    SurfaceHolder skipped = Build(On(4, 4, {alphaOnly, CConstructionProcess::Fill(4, 4, 7, 7, 7)}, false));
    EXPECT_EQ(PixelAt(skipped.Get(), 1, 1)[0], 7) << "the build went on";
    EXPECT_EQ(
        LogTexts().back(),
        "【構築手順】サーフェイスにアルファマップが含まれていません。\n手順をスキップします。Ｘ：0 Ｙ：0 幅：4 高さ：4 Ａ：9\n"_sj);
    // This step has colours too, so it is not skipped: the colours are written, the alpha is
    // ignored, and another text says so.
    SurfaceHolder coloured = Build(On(4, 4, {CConstructionProcess::FillWithAlpha(4, 4, 5, 6, 7, 8)}, false));
    EXPECT_EQ(PixelAt(coloured.Get(), 3, 3)[2], 7);
    EXPECT_EQ(
        LogTexts().back(),
        "【構築手順】サーフェイスにアルファマップが含まれていません。\nＡ要素を無視してアルファ込み塗りつぶしを実行します。Ｘ：0 Ｙ：0 幅：4 高さ：4 Ｒ：5 Ｇ：6 Ｂ：7 Ａ：8\n"_sj);
}

TEST_F(ConstructionSurfaceSteps, GradationsStepTowardsTheSecondColour)
{
    // Each row adds (second - first) x row / height, so 0 to 100 over 4 rows gives 0, 25, 50 and
    // 75. The division is by the height and not by height - 1, which means that the second colour
    // itself is never reached.
    SurfaceHolder rows = Build(On(2, 4, {CConstructionProcess::Gradation(2, 4, 0, 10, 0, 100, 10, 0)}));
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(PixelAt(rows.Get(), 1, y), (Colour{static_cast<uint8_t>(25 * y), 10, 0, 255})) << y;
    }
    // Rows past the bottom: those inside are drawn, the first outside fails.
    SurfaceHolder partial =
        Build(On(2, 4, {At(CConstructionProcess::Gradation(2, 4, 100, 0, 0, 100, 0, 0), 0, 3)}), true);
    // Placed at y 3 on a surface 4 high, row 0 fits and row 1 would be at y 4. The row already
    // drawn stays on the surface although the step fails.
    EXPECT_EQ(PixelAt(partial.Get(), 0, 3)[0], 100);
    EXPECT_EQ(StepMessages().back(),
              "【構築手順】グラデーションの書き込みに失敗しました。Ｘ：0 Ｙ：3 幅：2 高さ：4\n"_sj);
    // Colours a whole int apart and a row index next to the int's end stay in 64 bits.
    CConstructionProcess wide = CConstructionProcess::Gradation(2, 3, INT_MIN, 0, 0, INT_MAX, 0, 0);
    // From INT_MIN to INT_MAX the difference is 4294967295, too large for a 32-bit int even before
    // it is multiplied by the row.
    EXPECT_TRUE(Build(On(2, 3, {wide})));
    // Starting at INT_MAX - 1, the third of the five rows would already lie past INT_MAX. The step
    // has to fail normally and not wrap round to a row on the surface.
    Build(On(2, 3, {At(CConstructionProcess::Gradation(2, 5, 0, 0, 0, 1, 1, 1), 0, INT_MAX - 1)}), true);

    // Row 1 of 2 is 255 + (0 - 255) x 1 / 2. The quotient -127.5 is cut to -127, which gives 128.
    SurfaceHolder alpha = Build(On(1, 2, {CConstructionProcess::AlphaGradationV(0, 1, 2, 255, 0)}));
    EXPECT_EQ(PixelAt(alpha.Get(), 0, 0)[3], 255);
    EXPECT_EQ(PixelAt(alpha.Get(), 0, 1)[3], 128);
    // The horizontal form runs over the columns: column 2 of 4 is 255 x 2 / 4 = 127.5, cut to 127.
    SurfaceHolder columns = Build(On(4, 1, {CConstructionProcess::AlphaGradationH(0, 4, 1, 0, 255)}));
    EXPECT_EQ(PixelAt(columns.Get(), 2, 0)[3], 127);
    // Here the height of the vertical gradation and the width of the horizontal one are 0, and
    // these are the divisors. Such steps draw nothing, succeed and must not divide.
    EXPECT_TRUE(Build(On(4, 4,
                         {CConstructionProcess::AlphaGradationV(0, 4, 0, 0, 255),
                          CConstructionProcess::AlphaGradationH(0, 0, 4, 0, 255)})));
}

TEST_F(ConstructionSurfaceSteps, FiltersAndBlurs)
{
    // The filter steps are fills with another command number. The grey filter uses only the
    // rectangle, so its colour is of no importance.
    CConstructionProcess grey = CConstructionProcess::Fill(4, 4, 0, 0, 0);
    grey.command = 15;
    CConstructionProcess add = CConstructionProcess::Fill(4, 4, 300, -5, 10);
    add.command = 16;
    // The order matters. Pure red first becomes grey 76, then the amounts are added: 76 + 300
    // stops at 255, -5 leaves 76 as it is and does not give 71, and 76 + 10 is 86.
    SurfaceHolder s = Build(On(4, 4, {CConstructionProcess::Fill(4, 4, 255, 0, 0), grey, add}));
    EXPECT_EQ(PixelAt(s.Get(), 0, 0), (Colour{255, 76, 86, 255}));
    // In the multiply filter 255 stands for one: 200 stays 200, 128 gives 200 x 128 / 255 = 100,
    // and 0 gives black.
    CConstructionProcess multiply = CConstructionProcess::Fill(4, 4, 255, 128, 0);
    multiply.command = 17;
    SurfaceHolder m = Build(On(4, 4, {CConstructionProcess::Fill(4, 4, 200, 200, 200), multiply}));
    EXPECT_EQ(PixelAt(m.Get(), 0, 0), (Colour{200, 100, 0, 255}));
    CConstructionProcess blur = CConstructionProcess::Fill(16, 16, 0, 0, 0);
    blur.command = 27;
    blur.blur = 2;
    // A bar one pixel wide and as high as the surface shows a horizontal blur at once: column 7
    // must gain light and column 8 must lose some. The check asks only for more or less, so the
    // exact weights of the blur remain free.
    CConstructionProcess bar = At(CConstructionProcess::Fill(1, 16, 255, 255, 255), 8, 0);
    SurfaceHolder b = Build(On(16, 16, {bar, blur}));
    EXPECT_GT(PixelAt(b.Get(), 7, 5)[0], 0);
    EXPECT_LT(PixelAt(b.Get(), 8, 5)[0], 255);
}

using ConstructionShapeSteps = ConstructionStepTest;

// Covers commands 32 and 33, blend and alpha blend for a line, and 56, alpha blend for a circle.
// Blend leaves the target's alpha alone, while alpha blend can raise it.
TEST_F(ConstructionShapeSteps, BlendModesMixTheShapeOverTheTarget)
{
    const CConstructionProcess line32 = Shape(32, {10, 10, 50, 10}, {255, 255, 255, 128});
    SurfaceHolder blended = Build(On(64, 16, {line32}));
    // colour += (shape - colour) x alpha >> 8
    EXPECT_EQ(PixelAt(blended.Get(), 30, 10), (Colour{127, 127, 127, 255}));
    // The line is one pixel wide, so the next row stays black.
    EXPECT_EQ(PixelAt(blended.Get(), 30, 11), (Colour{0, 0, 0, 255}));
    CConstructionProcess line33 = line32;
    line33.command = 33;
    // The target is made transparent first, since on an opaque one a rise of the alpha could not
    // be seen.
    SurfaceHolder raised =
        Build(On(64, 16, {CConstructionProcess::FillWithAlpha(64, 16, 0, 0, 0, 0), line33}));
    // Alpha goes from 0 to the shape's 128 on the line and remains 0 beside it.
    EXPECT_EQ(PixelAt(raised.Get(), 30, 10)[3], 128);
    EXPECT_EQ(PixelAt(raised.Get(), 30, 9)[3], 0);
    // The circle's ring at half strength; the larger alpha, the target's 255, stays.
    CConstructionProcess ring = Shape(56, {8, 8}, {255, 0, 0, 128}, 3);
    // Centre 8 plus radius 5 puts the middle of the ring at x 13, where the pixel is read. Its red
    // is 255 x 128 >> 8 = 127.
    ring.radiusX = 5;
    SurfaceHolder mixed = Build(On(17, 17, {ring}));
    EXPECT_EQ(PixelAt(mixed.Get(), 13, 8), (Colour{127, 0, 0, 255}));
}

// A shape wholly outside: the direct modes draw nothing and go on, the blend modes fail. (One-pixel
// lines: the rasteriser refuses a thick line with nothing on the surface.)
TEST_F(ConstructionShapeSteps, AShapeOffTheSurface)
{
    struct SCase {
        int32_t command;
        bool fails;
    } cases[] = {{18, false}, {30, false}, {31, false}, {32, true},   {33, true}, {50, false},
                 {54, true},  {80, false}, {84, true},  {100, false}, {104, true}};
    for (const SCase& c : cases) {
        // One step serves all the commands listed: lines read two points, (100, 100) and (120,
        // 100), while round shapes take the first pair as their centre. With radii of 3 they span
        // 97 to 103 and stay clear of the 8 x 8 surface. The sweep of 90 gives the pies an angle
        // to draw.
        CConstructionProcess step =
            Shape(c.command, {100, 100, 120, 100}, {1, 2, 3, 4}, c.command < 48 ? 1 : 2);
        step.radiusX = 3;
        step.radiusY = 3;
        step.arcSweep = 90;
        const size_t before = StepMessages().size();
        SurfaceHolder s = Build(On(8, 8, {step}), c.fails);
        // A blend mode adds one message, a direct mode none. In both cases the surface has to stay
        // black, which the next line checks at its far corner.
        EXPECT_EQ(StepMessages().size(), before + (c.fails ? 1 : 0)) << c.command;
        EXPECT_EQ(PixelAt(s.Get(), 7, 7), (Colour{0, 0, 0, 255})) << c.command;
    }
}

// Silent failures and silent successes: nothing in the debug output either way.
TEST_F(ConstructionShapeSteps, PreconditionsAndSizeGuards)
{
    struct SCase {
        const char* what;
        CConstructionProcess step;
        bool alphaMap;
        bool fails;
    };
    // Changes a copy of a step and returns it, so that fields Shape does not take can still be set
    // inside the table.
    auto with = [](CConstructionProcess s, auto change) {
        change(s);
        return s;
    };
    // The first four cases write alpha to a surface that has none, and these shapes fail for it,
    // unlike the alpha fill, which is skipped. Next come point lists too short to use. The last
    // five have a size or radius of 0, which counts as nothing to draw and therefore succeeds.
    const std::vector<SCase> cases = {
        {"alpha line on a surface without alpha map", Shape(31, {0, 0, 4, 4}, {0, 0, 0, 9}), false, true},
        {"alpha circle without alpha map",
         with(Shape(52, {3, 3}, {0, 0, 0, 9}), [](auto& s) { s.radiusX = 2; }), false, true},
        {"alpha pie without alpha map",
         with(Shape(82, {3, 3}, {0, 0, 0, 9}), [](auto& s) { s.radiusX = s.radiusY = 2; }), false, true},
        {"alpha polygon fill without alpha map",
         with(Shape(95, {}, {0, 0, 0, 9}), [](auto& s) { s.points = {0, 0, 5, 0, 5, 5}; }), false, true},
        {"polyline of one and a half points",
         with(Shape(34, {}, {1, 1, 1}),
              [](auto& s) {
                  // Points are pairs of integers, so three integers hold one whole point and a
                  // half. That is too few for a line, and the step fails before drawing.
                  s.points = {1, 2, 3};
              }),
         true, true},
        {"polygon fill of one and a half points",
         with(Shape(93, {}, {1, 1, 1}),
              [](auto& s) {
                  // The same limit applies to the fill, which has its own family of commands and
                  // needs a case of its own.
                  s.points = {1, 2, 3};
              }),
         true, true},
        {"rectangle outline of width 0", Shape(10, {1, 1, 0, 0, 0, 5}, {1, 1, 1}, 50), true, false},
        {"rectangle fill of width 0", Shape(88, {1, 1, 0, 0, 0, 5}, {1, 1, 1}), true, false},
        {"circle of radius 0", Shape(48, {3, 3}, {1, 1, 1}), true, false},
        {"pixel-and-alpha circle by an empty-sided rectangle", Shape(51, {0, 0, 0, 0, 10, 0}, {1, 1, 1, 1}),
         true, false},
        {"pixel circle by an empty rectangle", Shape(49, {0, 0, 0, 0, 0, 0}, {1, 1, 1}), true, false},
    };
    for (const SCase& c : cases) {
        // Counts LogTexts and not only the step messages, because the notes about a missing alpha
        // map appear there and none may be written in these cases either.
        const size_t before = LogTexts().size();
        Build(On(8, 8, {c.step}, c.alphaMap), c.fails);
        EXPECT_EQ(LogTexts().size(), before) << c.what;
    }
    // Four integers are two points: the fill is attempted.
    CConstructionProcess two = Shape(93, {}, {9, 9, 9});
    two.points = {0, 0, 7, 7};
    bool failed = false;
    // The worker is called directly because no outcome is demanded here; the fixture's Build would
    // check the flag. The point is that two vertices get past the guard on the count.
    worker.Build(On(8, 8, {two}), failed);
}

// A pixel member by rectangle with one empty side hands it on: the circle draws with the larger side,
// the ellipse, pie and arc refuse the zero radius.
TEST_F(ConstructionShapeSteps, PixelMembersByRectangleWithOneEmptySide)
{
    // With a width of 6 and a height of 0 the larger side, 6, is the diameter. The radius is 3 and
    // the centre 2 + 3 = 5 in both directions, which is the pixel read next.
    SurfaceHolder disc = Build(On(16, 16, {Shape(99, {2, 2, 0, 0, 6, 0}, {255, 255, 255})}));
    EXPECT_EQ(PixelAt(disc.Get(), 5, 5)[0], 255);
    // These are the pixel commands by rectangle for the ellipse, the arc and the pie, followed by
    // the filled ellipse and the filled pie.
    for (int32_t command : {59, 69, 79, 109, 119}) {
        CConstructionProcess step = Shape(command, {1, 2, 0, 0, 0, 8}, {1, 2, 3});
        // A real angle, so that the width of 0 is what makes the arc and the pies fail and not an
        // empty sweep.
        step.arcSweep = 90;
        Build(On(16, 16, {step}), true);
        // Only the part with the size is compared, as the rest of the text differs from command to
        // command.
        EXPECT_NE(StepMessages().back().find("幅：0 高さ：8"_sj), std::string::npos) << command;
    }
}

// The steps place their shapes as the rasteriser's own calls would: centres on pixel centres, a
// circle by rectangle with the larger side as diameter.
TEST_F(ConstructionShapeSteps, ShapesMatchDirectRasteriserCalls)
{
    // Pairs a step with the rasteriser call that should give the same picture. Each pair is drawn
    // on its own 25 x 25 black surface and compared pixel by pixel, so a half pixel lost in
    // placing a shape is found.
    struct SCase {
        const char* what;
        CConstructionProcess step;
        std::function<void(shapedraw::CShapeCanvas&)> direct;
    };
    // Sets the radii that Shape leaves alone. A circle uses only radiusX, which is why 0 is passed
    // as the second one for circles.
    auto withRadii = [](CConstructionProcess s, int32_t rx, int32_t ry) {
        s.radiusX = rx;
        s.radiusY = ry;
        return s;
    };
    const std::vector<SCase> cases = {
        {"circle by centre", withRadii(Shape(48, {12, 11}, {255, 0, 0}, 3), 7, 0),
         [](shapedraw::CShapeCanvas& c) {
             // The step gives the centre as pixel (12, 11), and the rasteriser gets 12.5 and 11.5,
             // the middle of that pixel.
             shapedraw::DrawEllipse(c, 12.5, 11.5, 7, 3,
                                    shapedraw::MakeWriter(c, shapedraw::kModePixel, 255, 0, 0, 0));
         }},
        {"circle by rectangle", Shape(49, {2, 3, 0, 0, 10, 4}, {0, 255, 0}, 2),
         [](shapedraw::CShapeCanvas& c) {
             // From the rectangle at (2, 3) sized 10 x 4 the larger side gives the radius 5. The
             // centre is 2 + 5 + 0.5 = 7.5 and 3 + 5 + 0.5 = 8.5, so the circle reaches below the
             // rectangle's 4 rows.
             shapedraw::DrawEllipse(c, 7.5, 8.5, 5, 2,
                                    shapedraw::MakeWriter(c, shapedraw::kModePixel, 0, 255, 0, 0));
         }},
        {"alpha disc", withRadii(Shape(102, {10, 10}, {0, 0, 0, 200}), 6, 0),
         [](shapedraw::CShapeCanvas& c) {
             // A filled circle by its centre gets the same half pixel, 10 + 0.5. The alpha writer
             // has 0 for the colours because it changes only the alpha.
             shapedraw::FillEllipse(c, 10.5, 10.5, 6, nullptr,
                                    shapedraw::MakeWriter(c, shapedraw::kModeAlpha, 0, 0, 0, 200));
         }},
        {"disc by rectangle", Shape(101, {1, 1, 0, 0, 6, 2}, {9, 8, 7, 100}),
         [](shapedraw::CShapeCanvas& c) {
             // The 6 x 2 rectangle at (1, 1) gives radius 3 and centre 1 + 3 + 0.5 = 4.5 both
             // ways.
             shapedraw::FillEllipse(c, 4.5, 4.5, 3, nullptr,
                                    shapedraw::MakeWriter(c, shapedraw::kModePixelAlpha, 9, 8, 7, 100));
         }},
        {"ellipse turned", withRadii(Shape(58, {12, 12}, {10, 20, 30}, 2), 9, 4),
         [](shapedraw::CShapeCanvas& c) {
             CConstructionProcess s;
             shapedraw::DrawEllipseCore(c, 12.5, 12.5, 9, 4, 2, 30,
                                        shapedraw::MakeWriter(c, shapedraw::kModePixel, 10, 20, 30, 0));
         }},
        {"thick line", Shape(18, {2, 3, 20, 15}, {200, 100, 50}, 4),
         [](shapedraw::CShapeCanvas& c) {
             // This call takes the line's whole-number end points as they are in the step, with no
             // half pixel added by the caller.
             shapedraw::DrawLinePixel(c, 2, 3, 20, 15, 200, 100, 50, 4, false, 0);
         }},
        {"pie outline", withRadii(Shape(78, {12, 12}, {40, 50, 60}, 2), 8, 6),
         [](shapedraw::CShapeCanvas& c) {
             // The pie call also takes the whole-number centre. Its 30 and 120 are the start and
             // sweep that the loop below puts into the step.
             shapedraw::DrawPiePixel(c, 12, 12, 8, 6, 30, 120, 40, 50, 60, 2, 0);
         }},
    };
    // Takes each case by value because the table is const and two of the steps still need angles,
    // which must be the same numbers as in their direct calls.
    for (SCase c : cases) {
        if (c.step.command == 58) {
            c.step.rotation = 30;
        }
        if (c.step.command == 78) {
            c.step.arcStart = 30;
            c.step.arcSweep = 120;
        }
        SurfaceHolder built = Build(On(25, 25, {c.step}));
        // Opaque black is what a creation step gives, so both pictures start out equal.
        SurfaceHolder plain = cgtest::SolidSurface(25, 25, {0, 0, 0, 255});
        shapedraw::CShapeCanvas canvas(plain.Get());
        c.direct(canvas);
        // ExpectSamePixels reports only coordinates; the trace adds which shape they belong to.
        SCOPED_TRACE(c.what);
        ExpectSamePixels(built.Get(), plain.Get());
    }
}

TEST_F(ConstructionShapeSteps, RectangleFillCornersAndRotationOfADisc)
{
    // A rectangle's corners are pixels and not edges: width 4 from x 10 ends at 13, height 3 from
    // y 20 ends at 22.
    SurfaceHolder rect = Build(On(16, 24, {Shape(88, {10, 20, 0, 0, 4, 3}, {255, 255, 255})}));
    // The shape's corners are (10, 20), (13, 20), (13, 22), (10, 22).
    SurfaceHolder plain = cgtest::SolidSurface(16, 24, {0, 0, 0, 255});
    shapedraw::CShapeCanvas canvas(plain.Get());
    shapedraw::CSpanBuffer corners;
    // The corners are added in order round the outline. Any other order would describe a crossed
    // shape and not the rectangle.
    for (auto [x, y] : {std::pair{10, 20}, {13, 20}, {13, 22}, {10, 22}}) {
        corners.AddPoint(x, y, true);
    }
    shapedraw::CRectFill(canvas, corners)
        .Fill(shapedraw::MakeWriter(canvas, shapedraw::kModePixel, 255, 255, 255, 0));
    ExpectSamePixels(rect.Get(), plain.Get());
    // Two blank surfaces would also be equal, so one pixel inside is checked for having been
    // drawn.
    EXPECT_EQ(PixelAt(rect.Get(), 11, 21)[0], 255);
    CConstructionProcess disc = Shape(108, {8, 8}, {255, 255, 255});
    // Command 108 fills an ellipse, and with equal radii it is a disc. Turning a disc by 45
    // degrees must not change a single pixel.
    disc.radiusX = disc.radiusY = 5;
    SurfaceHolder upright = Build(On(17, 17, {disc}));
    disc.rotation = 45;
    SurfaceHolder turned = Build(On(17, 17, {disc}));
    // Makes sure that the second build drew a surface of its own. Had the cache returned the first
    // one, the comparison after it would compare a surface with itself.
    EXPECT_NE(upright.Get(), turned.Get());
    ExpectSamePixels(upright.Get(), turned.Get());
    CConstructionProcess pie = Shape(120, {8, 8}, {10, 20, 30, 0});
    pie.radiusX = pie.radiusY = 6;
    // A sweep of 90 from the default start covers the lower right quarter. (11, 11) lies 3 right
    // of the centre and 3 below it, about 4.2 away and so within the radius of 6.
    pie.arcSweep = 90;
    SurfaceHolder zero = Build(On(17, 17, {pie}));
    // Command 120 writes pixel and alpha, so an alpha of 0 is stored like any other value and the
    // colour is written all the same.
    EXPECT_EQ(PixelAt(zero.Get(), 11, 11), (Colour{10, 20, 30, 0}));
}

TEST_F(ConstructionShapeSteps, ArcCapsNeedAWideLine)
{
    CConstructionProcess arc = Shape(68, {16, 16}, {255, 255, 255}, 9);
    arc.radiusX = arc.radiusY = 10;
    arc.arcSweep = 90;
    // The two steps differ in round1 alone, so any difference between the pictures comes from the
    // caps.
    CConstructionProcess capped = arc;
    capped.round1 = true;
    SurfaceHolder flat = Build(On(33, 33, {arc}));
    SurfaceHolder round = Build(On(33, 33, {capped}));
    int extra = 0;
    for (int y = 0; y < 33; ++y) {
        for (int x = 0; x < 33; ++x) {
            // Counts pixels that are brighter with caps than without; the red channel is enough,
            // as the arc is white.
            extra += PixelAt(round.Get(), x, y)[0] > PixelAt(flat.Get(), x, y)[0] ? 1 : 0;
        }
    }
    EXPECT_GT(extra, 4) << "the caps add pixels beyond both ends";
    // At a width of 1 the flag must have no effect, and both steps have to give the same picture.
    arc.lineWidth = capped.lineWidth = 1;
    ExpectSamePixels(Build(On(33, 33, {arc})).Get(), Build(On(33, 33, {capped})).Get());
}

// Radii and line widths far beyond the surface cost no more than the surface
// itself: judged by this thread's processor time, which a busy machine does not
// stretch (a walk over the radius would take minutes).
TEST_F(ConstructionShapeSteps, HugeRoundShapesReturnAtOnce)
{
    // The three builds share this one start, so the limit below is for their sum.
    const std::uint64_t start = testsupport::ThreadCpuMilliseconds();
    for (int32_t command : {48, 98, 108}) {
        CConstructionProcess step = Shape(command, {8, 8}, {255, 255, 255}, 1000000);
        // The surface is only 16 x 16 while radius and line width are a million, so the work has
        // to be limited to the surface's own rows and columns.
        step.radiusX = step.radiusY = 1000000;
        Build(On(16, 16, {step}));
    }
    EXPECT_LT(testsupport::ThreadCpuMilliseconds() - start, 2000u);
}

// Adds text surfaces to the fixture, a shorthand for text steps and a view of one pixel row as a
// string. Letters have different widths, X 6, Y 8 and Z 4 pixels at size 16, so a row string shows
// which character stands where.
class ConstructionTextSteps : public ConstructionStepTest {
protected:
    void SetUp() override
    {
        // The base goes first, as the text surfaces are started on top of what it sets up.
        ConstructionStepTest::SetUp();
        StartTextSurfaces();
    }

    static CConstructionProcess Text(int32_t command, int32_t x, int32_t y, const std::string& text,
                                     int32_t spacing = 2, int32_t lineSpacing = 3)
    {
        // White 16 pixel text from the external font. The factory function picks a command itself,
        // so the wanted one is written over it afterwards.
        CConstructionProcess step =
            CConstructionProcess::Text(x, y, text,
                                       textsurface::CTextSurfaceProperty(textsurface::kExternalFontBase, 16,
                                                                         255, 255, 255, 0, 0, 0, 0, 0),
                                       spacing, lineSpacing);
        step.command = command;
        return step;
    }
    // The transparent target a copy shows the characters' boxes on.
    static CConstructionProcessList Clear(int32_t w, int32_t h,
                                          std::initializer_list<CConstructionProcess> steps)
    {
        // All alpha is set to 0 first, so that any alpha seen by Row must come from the steps that
        // follow.
        CConstructionProcessList list = On(w, h, {CConstructionProcess::FillWithAlpha(w, h, 0, 0, 0, 0)});
        for (const CConstructionProcess& step : steps) {
            list.Add(step);
        }
        return list;
    }
    // The columns of row y whose alpha is above 0.
    static std::string Row(ISurface* s, int y)
    {
        std::string row;
        // Alpha and not colour decides, which makes a character's black parts count as well,
        // provided they were put with alpha.
        for (int x = 0; x < s->GetWidth(); ++x) {
            row += PixelAt(s, x, y)[3] > 0 ? '#' : '.';
        }
        return row;
    }
};

TEST_F(ConstructionTextSteps, CharactersFollowThePenAndLineBreaksStartOver)
{
    SurfaceHolder s = Build(Clear(32, 48, {Text(8, 10, 20, "XY\nZ")}));
    // Row 25 is the sixth row of the text. X covers columns 10 to 15, the spacing leaves 2 free,
    // and Y covers 18 to 25.
    EXPECT_EQ(Row(s.Get(), 25), "..........######..########......");
    // Nothing may appear above the pen's y of 20.
    EXPECT_EQ(Row(s.Get(), 19), std::string(32, '.'));
    // Z one line height (16) and the line spacing (3) lower.
    EXPECT_EQ(Row(s.Get(), 38), std::string(32, '.'));
    // 20 + 16 + 3 = 39 is the first row of Z, and its x is back at 10 where the text began.
    EXPECT_EQ(Row(s.Get(), 39), "..........####..................");
    // An empty text has no characters to put and counts as success.
    EXPECT_TRUE(Build(Clear(8, 8, {Text(8, 0, 0, "")})));
}

TEST_F(ConstructionTextSteps, DashRunsAreOneBar)
{
    SurfaceHolder s = Build(Clear(64, 20, {Text(8, 2, 0, "―――X"_sj)}));
    // The bar is 3 x (10 + 2) - 2 = 34 wide, from x 2 to 35; X starts 2 after it.
    EXPECT_EQ(Row(s.Get(), 10).substr(38), "######....................");
    // Starting from 64 and -1, the two ends meet only if a pixel was found; with an empty bar
    // right - left would be -65 and the last check would fail.
    int left = 64;
    int right = -1;
    for (int y = 0; y < 20; ++y) {
        // Cut before column 38, where X begins (2 + 34 + 2), so that only the bar is measured.
        const std::string row = Row(s.Get(), y).substr(0, 38);
        if (row.find('#') != std::string::npos) {
            left = std::min(left, static_cast<int>(row.find('#')));
            right = std::max(right, static_cast<int>(row.rfind('#')));
        }
    }
    // The canvas's own look keeps its bar a pixel inside at each end; one bar, not three dashes.
    EXPECT_GE(left, 2);
    EXPECT_LE(right, 35);
    // Allowing one pixel inside at each end, the bar runs from 3 to 34, which is a distance of 31.
    // A single dash, 10 wide, could not come near that.
    EXPECT_GE(right - left, 31);
    // Three dashes of width 10 with spacing -15 make a bar 0 wide: the X before stays, the step fails.
    SurfaceHolder failed = Build(Clear(32, 20, {Text(8, 1, 2, "X―――"_sj, -15)}), true);
    // Bar width by the same sum: 3 x (10 - 15) + 15 = 0. X was already put at columns 1 to 6 when
    // the bar fails, and it is not taken back.
    EXPECT_EQ(Row(failed.Get(), 10).substr(0, 8), ".######.");
    EXPECT_EQ(StepMessages().back(),
              "【構築手順】テキスト書き込みに失敗しました。Ｘ：1 Ｙ：2 テキスト：X―――\n"_sj);
}

TEST_F(ConstructionTextSteps, TextPastTheEdgeIsCutAndTheStepSucceeds)
{
    SurfaceHolder s = Build(Clear(20, 20, {Text(8, 10, 0, "XYZ", 0)}));
    // Without spacing X covers 10 to 15 and Y would cover 16 to 23, of which 16 to 19 remain. Z
    // would start at 24, wholly outside, and that is no failure either.
    EXPECT_EQ(Row(s.Get(), 5), "..........##########");
}

// A size far above the pack's asks for characters thousands of pixels a side (the pack's 16-pixel cells
// stretched 250 times); the step makes none larger than its target shows from the pen, and the pen
// still moves by each whole character: Q has no glyph and is a blank cell 2000 wide, after which the
// spacing brings X back 10 pixels on.
TEST_F(ConstructionTextSteps, AHugeSizeMakesNoCharacterLargerThanTheTargetShows)
{
    // Counts the largest surface asked for. The factory is handed over in the next line, and the
    // plain pointer is kept only to read the sizes afterwards.
    auto* recording = new texttest::CSizeRecordingFactory;
    textsurface::SetSurfaceFactory(common::CInterfacePtr<ISurfaceFactory>(recording));
    // The spacing is -1990. The pen starts at 2, moves 2000 for Q and 1990 back, and so X begins
    // at 2 + 2000 - 1990 = 12.
    CConstructionProcess step = Text(8, 2, 3, "QX", 10 - 2000);
    step.textProperty =
        textsurface::CTextSurfaceProperty(textsurface::kExternalFontBase, 4000, 255, 255, 255, 0, 0, 0, 0, 0);
    SurfaceHolder s = Build(Clear(32, 20, {step}));
    // From the pen at (2, 3) a 32 x 20 target shows 32 - 2 = 30 columns and 20 - 3 = 17 rows, and
    // no surface may be larger.
    EXPECT_LE(recording->widest, 30);
    EXPECT_LE(recording->tallest, 17);
    EXPECT_EQ(Row(s.Get(), 2), std::string(32, '.'));
    // X begins at column 12 and fills the remaining 20 columns, down to the last row. This shows
    // that Q still counted with its whole width although it was never made that large.
    EXPECT_EQ(Row(s.Get(), 10), std::string(12, '.') + std::string(20, '#'));
    EXPECT_EQ(Row(s.Get(), 19), std::string(12, '.') + std::string(20, '#'));
}

// A system face at a size far above the target is drawn, thickened and outlined only as far as the
// target shows from the pen: no surface larger than that is made, where the whole character would be
// over a thousand pixels a side.
TEST_F(ConstructionTextSteps, AHugeSystemFontSizeMakesNoCharacterLargerThanTheTargetShows)
{
    auto* recording = new texttest::CSizeRecordingFactory;
    textsurface::SetSurfaceFactory(common::CInterfacePtr<ISurfaceFactory>(recording));
    // One double-byte character, a filled square, written as its two bytes.
    CConstructionProcess step = Text(8, 2, 3, "\x81\xA1");  // ■
    // Size 1000, with 2.0 and 3.0 asking for a thicker face and an outline. Both would make the
    // character larger still, and they too have to respect the limit.
    step.textProperty = textsurface::CTextSurfaceProperty(0, 1000, 255, 255, 255, 2.0f, 3.0f, 0, 0, 0);
    Build(Clear(32, 20, {step}));
    // Proves that surfaces were made through the recording factory; otherwise the two limits below
    // would hold without testing anything.
    EXPECT_GT(recording->widest, 0);
    EXPECT_LE(recording->widest, 30);
    EXPECT_LE(recording->tallest, 17);
}

// A character that renders to nothing puts nothing (not the previous character again) and takes only
// the spacing.
TEST_F(ConstructionTextSteps, ACharacterWithoutAPictureTakesOnlyTheSpacing)
{
    // The length 3 has to be given, because a plain literal would end at the zero byte. X ends at
    // 5, the spacing leads to 8, the empty character adds only its own 2, and Y starts at 10.
    SurfaceHolder s = Build(Clear(32, 20, {Text(8, 0, 0, std::string("X\0Y", 3), 2)}));
    EXPECT_EQ(Row(s.Get(), 5), "######....########..............");
}

TEST_F(ConstructionTextSteps, PutOperationsByCommand)
{
    CConstructionProcessList opaque = On(8, 20, {CConstructionProcess::FillWithAlpha(8, 20, 0, 0, 0, 100)});
    // The target is black with alpha 100, and the character is opaque white. Command 7 blends the
    // colour and keeps alpha 100, 8 copies colour and alpha, 23 blends and raises the alpha, 24
    // changes only the alpha. The blends give 255 x 255 >> 8 = 254 and the copy 255, so the two
    // can be told apart.
    struct SCase {
        int32_t command;
        bool alphaMap;
        Colour expected;
    } cases[] = {
        {7, true, {254, 254, 254, 100}},  {8, true, {255, 255, 255, 255}}, {8, false, {255, 255, 255, 0}},
        {23, true, {254, 254, 254, 255}}, {24, true, {0, 0, 0, 255}},
    };
    for (const SCase& c : cases) {
        CConstructionProcessList list;
        list.Add(c.alphaMap ? CConstructionProcess::CreateSurface(8, 20)
                            : CConstructionProcess::CreatePixelOnlySurface(8, 20));
        if (c.alphaMap) {
            list.Add(CConstructionProcess::FillWithAlpha(8, 20, 0, 0, 0, 100));
        }
        list.Add(Text(c.command, 0, 0, "X"));
        SurfaceHolder s = Build(list);
        // Column 2, row 5 lies inside X, which fills columns 0 to 5 there.
        Colour pixel = PixelAt(s.Get(), 2, 5);
        // A surface without an alpha map has no alpha of its own to compare, so the fourth value
        // is set to the 0 used in the table.
        if (!c.alphaMap) {
            pixel[3] = 0;
        }
        EXPECT_EQ(pixel, c.expected) << c.command;
    }
}

// Pen positions leave int: the step fails with its message instead of wrapping.
TEST_F(ConstructionTextSteps, APenBeyondIntFails)
{
    // X is 6 wide, so after it the pen would be at INT_MAX - 4 + 6, two beyond the end of int.
    Build(Clear(8, 8, {Text(8, INT_MAX - 4, 0, "XY", 0)}), true);
    // The same for the line break: the next line would be at INT_MAX - 4 + 16 + INT_MAX.
    Build(Clear(8, 8, {Text(8, 0, INT_MAX - 4, "X\nY", 0, INT_MAX)}), true);
    EXPECT_EQ(StepMessages().size(), 2u);
}

// A CG whose pixel at (x, y) is (x, y, 7) with the given alpha.
common::CInterfacePtr<surfacefactory::CSurface> Pattern(int w, int h, uint8_t alpha)
{
    common::CInterfacePtr<surfacefactory::CSurface> s = cgtest::Solid(w, h, {0, 0, 7, alpha});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Red and green carry the pixel's own position, so a pasted pixel tells which source
            // pixel it came from. As bytes they can do so only up to 256 pixels a side.
            s->GetPixelAddress(x, y)[0] = static_cast<uint8_t>(x);
            s->GetPixelAddress(x, y)[1] = static_cast<uint8_t>(y);
        }
    }
    return s;
}

// Fixture for steps that paste CGs. It puts three pictures into the archive: grid is opaque, glass
// has alpha 100, and framed is smaller than its canvas. Since their pixels hold their own
// coordinates, the tests can check exactly which part was cut.
class ConstructionCGSteps : public ConstructionStepTest {
protected:
    void SetUp() override
    {
        ConstructionStepTest::SetUp();
        archive->Add("grid", cgtest::QNT(*Pattern(20, 10, 255).Get()));
        archive->Add("glass", cgtest::QNT(*Pattern(4, 4, 100).Get()));
        // A 6 x 4 picture on a 10 x 8 canvas, 3 from the left and 2 from the top.
        archive->Add("framed", cgconv::MakePCF(10, 8, 32, "framed", 3, 2, 1, 2,
                                               cgtest::QNT(*Pattern(6, 4, 255).Get())));
        // Called once the three CGs are in the archive. The margins of framed are 3 left, 2 top, 1
        // right and 2 bottom, which adds up to its canvas: 3 + 6 + 1 = 10 and 2 + 4 + 2 = 8.
        StartCGManager();
    }
    // Takes source and paste both as x, y, width, height. The source is stored that way, but the
    // paste has to be spread out, with its size going to destination 4 and 5. Both lists need all
    // four values. By the cases below, interpolation 0 does not scale, 1 is nearest and 2 is
    // bilinear.
    static CConstructionProcess Part(int32_t command, const std::string& name,
                                     std::initializer_list<int32_t> source,
                                     std::initializer_list<int32_t> paste, uint8_t interpolation = 1)
    {
        CConstructionProcess step;
        step.command = command;
        step.cgName = name;
        std::copy(source.begin(), source.end(), step.source);
        // An initializer_list cannot be indexed, hence the copy into a vector.
        const std::vector<int32_t> p = paste;
        step.destination[0] = p[0];
        step.destination[1] = p[1];
        step.destination[4] = p[2];
        step.destination[5] = p[3];
        step.interpolation = interpolation;
        return step;
    }
    // The extent of the pasted pixels (blue 7, or 6 after a blend) on a black target.
    static std::pair<int, int> Extent(ISurface* s)
    {
        // Finds the rightmost and lowest pasted pixel and adds 1, which is the width and height
        // only for a paste at (0, 0). Nothing pasted gives {0, 0}. Blue is looked at because red
        // and green are 0 in the first column and row of the pattern.
        int w = 0;
        int h = 0;
        for (int y = 0; y < s->GetHeight(); ++y) {
            for (int x = 0; x < s->GetWidth(); ++x) {
                if (PixelAt(s, x, y)[2] != 0) {
                    w = std::max(w, x + 1);
                    h = std::max(h, y + 1);
                }
            }
        }
        return {w, h};
    }
};

// Unscaled steps cut the larger of the source and paste sizes; scaled ones the source, scaled to the
// paste size by the interpolation.
TEST_F(ConstructionCGSteps, CutAndPasteSizes)
{
    struct SCase {
        const char* what;
        CConstructionProcess step;
        std::pair<int, int> extent;
    } cases[] = {
        {"paste smaller than the cut", Part(11, "grid", {2, 1, 8, 4}, {0, 0, 4, 4}), {8, 4}},
        {"paste larger than the cut", Part(11, "grid", {2, 1, 8, 4}, {0, 0, 12, 4}), {12, 4}},
        {"cut reaching past the picture", Part(12, "grid", {16, 0, 8, 4}, {0, 0, 8, 4}), {4, 4}},
        {"bilinear", Part(13, "grid", {0, 0, 20, 10}, {0, 0, 5, 5}, 2), {5, 5}},
        {"nearest", Part(14, "grid", {0, 0, 10, 10}, {0, 0, 20, 5}, 1), {20, 5}},
        {"no scaling", Part(13, "grid", {0, 0, 20, 10}, {0, 0, 5, 5}, 0), {20, 10}},
    };
    // The 24 x 12 target is larger than every expected extent, so its edge cuts nothing off. In
    // the third case the cut starts at 16 in a picture 20 wide, which leaves 4 of the 8 columns
    // asked for.
    for (const SCase& c : cases) {
        SurfaceHolder s = Build(On(24, 12, {c.step}));
        EXPECT_EQ(Extent(s.Get()), c.extent) << c.what;
    }
    // With a paste size of 0 x 0 the source size, 8 x 4, is the larger one and decides.
    SurfaceHolder cut = Build(On(24, 12, {Part(12, "grid", {2, 1, 8, 4}, {3, 3, 0, 0})}));
    EXPECT_EQ(PixelAt(cut.Get(), 3, 3), (Colour{2, 1, 7, 255}));
    // (10, 6) is the last pixel of the 8 x 4 piece pasted at (3, 3). It comes from 2 + 7 = 9 and 1
    // + 3 = 4 in the picture.
    EXPECT_EQ(PixelAt(cut.Get(), 10, 6), (Colour{9, 4, 7, 255}));
}

TEST_F(ConstructionCGSteps, PutsByCommand)
{
    // The target is black with alpha 50, and the CG's pixel at (1, 1) is (1, 1, 7) with alpha 100.
    // Command 12 copies all four values, and 11 blends the colour, 7 x 100 >> 8 = 2, and keeps
    // alpha 50. Command 19 blends in the same way but brings the alpha to 100, while 21 and 22
    // change only the alpha.
    struct SCase {
        int32_t command;
        bool alphaMap;
        Colour expected;
    } cases[] = {
        {12, true, {1, 1, 7, 100}}, {12, false, {1, 1, 7, 0}},  {11, true, {0, 0, 2, 50}},
        {19, true, {0, 0, 2, 100}}, {21, true, {0, 0, 0, 100}}, {22, true, {0, 0, 0, 100}},
    };
    for (const SCase& c : cases) {
        CConstructionProcessList list;
        list.Add(c.alphaMap ? CConstructionProcess::CreateSurface(4, 4)
                            : CConstructionProcess::CreatePixelOnlySurface(4, 4));
        if (c.alphaMap) {
            list.Add(CConstructionProcess::FillWithAlpha(4, 4, 0, 0, 0, 50));
        }
        list.Add(Part(c.command, "glass", {0, 0, 4, 4}, {0, 0, 4, 4}));
        SurfaceHolder s = Build(list);
        Colour pixel = PixelAt(s.Get(), 1, 1);
        // As in the text test, a target without an alpha map is compared with 0 in the fourth
        // place.
        if (!c.alphaMap) {
            pixel[3] = 0;
        }
        EXPECT_EQ(pixel, c.expected) << c.command;
    }
}

// A CG with margins comes on its whole canvas: as the surface, as a blended whole and cut by canvas
// coordinates.
TEST_F(ConstructionCGSteps, MarginsKeepTheCanvasPlacement)
{
    CConstructionProcessList list;
    list.Add(CConstructionProcess::CreateCGSurface("framed"));
    SurfaceHolder surface = Build(list);
    EXPECT_EQ(surface->GetWidth(), 10);
    // The surface has the canvas size, and the picture's first pixel, (0, 0, 7), sits behind the
    // margins at (3, 2).
    EXPECT_EQ(PixelAt(surface.Get(), 3, 2), (Colour{0, 0, 7, 255}));
    CConstructionProcess blend;
    blend.command = 29;
    blend.cgName = "framed";
    // The position is that of the canvas, not of the picture: with the canvas at (1, 1) the
    // picture begins at (1 + 3, 1 + 2) = (4, 3). Blending gives blue 7 x 255 >> 8 = 6 there, and
    // the margin pixel to the left leaves the target black.
    blend.destination[0] = 1;
    blend.destination[1] = 1;
    SurfaceHolder blended = Build(On(12, 12, {blend}));
    EXPECT_EQ(PixelAt(blended.Get(), 4, 3), (Colour{0, 0, 6, 255}));
    EXPECT_EQ(PixelAt(blended.Get(), 3, 3)[2], 0);
    SurfaceHolder cut = Build(On(12, 12, {Part(12, "framed", {4, 2, 4, 2}, {0, 0, 0, 0})}));
    // The cut at (4, 2) is counted on the canvas. Less the margins of 3 and 2, that is the
    // picture's pixel (1, 0).
    EXPECT_EQ(PixelAt(cut.Get(), 0, 0), (Colour{1, 0, 7, 255}));
}

}  // namespace
}  // namespace partsengine

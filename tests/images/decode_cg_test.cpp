/*
 * Checks how a picture's kind is told from its bytes, and how the decoding service answers for
 * files it can and cannot decode. The kind tests pass short hand-made byte strings to
 * GetPictureKind. The service tests build a CDecodeCG around a surface factory, or around none,
 * and call Decode and GetInfo on the same bytes to compare what each needs. The last test uses the
 * global service instead, which has to be created before it is fetched and is gone after its
 * release.
 */
#include "images/decode_cg.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cgconv/picture_writers.h"
#include "images/encode_cg.h"
#include "picture_fixture.h"

namespace {

using picturefixture::Bytes;

// Gives exactly the size asked for: longer text is cut, shorter text is followed by zeros.
// Text("QJF", 3) therefore has no terminating zero.
Bytes Text(const char* text, size_t size)
{
    Bytes bytes(size, 0);
    std::memcpy(bytes.data(), text, std::min(size, std::strlen(text)));
    return bytes;
}

Bytes TgaWithFooter(const char* footer_text)
{
    Bytes bytes(40, 0);
    // The text field is the last 18 bytes of the file. A text of 17 characters leaves one zero at
    // the end, and the 16 of the TARGA form leave two.
    std::memcpy(bytes.data() + bytes.size() - 18, footer_text, std::strlen(footer_text));
    return bytes;
}

TEST(PictureKindTest, RecognisesEachKindFromItsFirstBytesOrFooter)
{
    const Bytes png_signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
    Bytes exif = jfif;
    // Only the marker byte changes and the JFIF text stays, so the marker alone must rule the file
    // out.
    exif[3] = 0xE1;
    Bytes jfif_without_zero = jfif;
    jfif_without_zero[10] = 'X';
    Bytes short_jfif(jfif.begin(), jfif.end() - 1);
    Bytes png_short(png_signature.begin(), png_signature.end() - 1);
    Bytes targa = TgaWithFooter("TRUEVISION-TARGA");
    Bytes targa_not_terminated = TgaWithFooter("TRUEVISION-XFILE.");
    // Overwrites the zero that closed the footer; the text before it is still complete.
    targa_not_terminated.back() = '.';

    const struct {
        const char* name;
        Bytes bytes;
        int kind;
    } cases[] = {
        {"empty", {}, decodecg::kKindUnknown},
        {"two bytes BM", Text("BM", 2), decodecg::kKindUnknown},
        {"three bytes BM", Text("BM", 3), decodecg::kKindBMP},
        {"PM", Text("PM", 8), decodecg::kKindPM},
        {"QNT with any fourth byte", Text("QNT!", 8), decodecg::kKindQNT},
        {"QJF", Text("QJF", 3), decodecg::kKindQJF},
        {"JFIF", jfif, decodecg::kKindJPEG},
        {"Exif", exif, decodecg::kKindUnknown},
        {"JFIF without its zero byte", jfif_without_zero, decodecg::kKindUnknown},
        {"JFIF cut to 10 bytes", short_jfif, decodecg::kKindUnknown},
        {"PNG", png_signature, decodecg::kKindPNG},
        {"PNG signature cut", png_short, decodecg::kKindUnknown},
        {"TGA XFILE footer", TgaWithFooter("TRUEVISION-XFILE."), decodecg::kKindTGA},
        {"TGA TARGA footer and two zeros", targa, decodecg::kKindTGA},
        {"TGA footer without final zero", targa_not_terminated, decodecg::kKindUnknown},
        {"TGA without footer", Bytes(40, 0), decodecg::kKindUnknown},
        {"nothing known", Text("GIF89a", 16), decodecg::kKindUnknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodecg::GetPictureKind(c.bytes.data(), static_cast<int>(c.bytes.size())), c.kind)
            << c.name;
    }
    // A null pointer with a positive size must be answered without reading.
    EXPECT_EQ(decodecg::GetPictureKind(nullptr, 10), decodecg::kKindUnknown);
}

TEST(DecodeServiceTest, KindsWithoutDecoderFailAndClearTheSize)
{
    auto* service =
        new decodecg::CDecodeCG(common::CInterfacePtr<ISurfaceFactory>(new surfacefactory::CSurfaceFactory));
    const Bytes pm = Text("PM", 64);
    // Three bytes are enough to be known as a BMP but far too few for its header, so the failure
    // comes after the kind is found.
    const Bytes bm = Text("BM", 3);
    // Not zero at the start, so the zeros checked below prove that a failed GetInfo wrote to both.
    int width = 7;
    int height = 7;
    EXPECT_EQ(service->Decode(pm.data(), static_cast<int>(pm.size())), nullptr);
    EXPECT_FALSE(service->GetInfo(pm.data(), static_cast<int>(pm.size()), width, height));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(service->Decode(bm.data(), static_cast<int>(bm.size())), nullptr);
    EXPECT_EQ(service->Decode(bm.data(), 0), nullptr);
    EXPECT_EQ(service->Decode(nullptr, 10), nullptr);
    service->Release();
}

TEST(DecodeServiceTest, JpegDecodesButHasNoHeaderSize)
{
    Bytes rgb(16 * 8 * 3, 0x80);
    Bytes jpeg;
    ASSERT_TRUE(cgconv::EncodeJPEG(rgb.data(), 16, 8, 3, 90, jpeg));
    // Recognition needs the JFIF header, so this makes sure the encoder wrote one before the
    // service is tested.
    ASSERT_EQ(decodecg::GetPictureKind(jpeg.data(), static_cast<int>(jpeg.size())), decodecg::kKindJPEG);
    auto* service =
        new decodecg::CDecodeCG(common::CInterfacePtr<ISurfaceFactory>(new surfacefactory::CSurfaceFactory));
    int width = 5;
    int height = 5;
    // GetInfo fails for a JPEG that Decode accepts. A caller who needs the size has to decode the
    // picture and ask the surface.
    EXPECT_FALSE(service->GetInfo(jpeg.data(), static_cast<int>(jpeg.size()), width, height));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    ICGSurface* surface = service->Decode(jpeg.data(), static_cast<int>(jpeg.size()));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetWidth(), 16);
    EXPECT_EQ(surface->GetHeight(), 8);
    surface->Release();
    service->Release();
}

TEST(DecodeServiceTest, WithoutFactoryEveryDecodeFails)
{
    auto* service = new decodecg::CDecodeCG(common::CInterfacePtr<ISurfaceFactory>());
    testfixture::SurfaceRef source = testfixture::MakeSurface(2, 2);
    // A real QNT file, so the failed Decode below is due to the absent factory and not to bad
    // bytes. GetInfo makes no surface and still succeeds on it.
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    common::CInterfacePtr<IMemory> qnt(encoder->Encode(source.get()));
    ASSERT_TRUE(qnt);
    EXPECT_EQ(service->Decode(qnt->GetData(), qnt->GetSize()), nullptr);
    int width = 0;
    int height = 0;
    EXPECT_TRUE(service->GetInfo(qnt->GetData(), qnt->GetSize(), width, height));
    EXPECT_EQ(width, 2);
    service->Release();
}

TEST(DecodeServiceTest, GlobalServiceFollowsCreateAndRelease)
{
    surfacefactory::CreateSurfaceFactory();
    EXPECT_TRUE(decodecg::CreateDecodeCG());
    common::CInterfacePtr<IDecodeCG2> first = decodecg::GetDecodeCG();
    ASSERT_TRUE(first);
    EXPECT_TRUE(decodecg::CreateDecodeCG());
    // The first service is still held here, so a different address means that the second call made
    // a new one.
    EXPECT_NE(decodecg::GetDecodeCG().Get(), first.Get());
    decodecg::ReleaseDecodeCG();
    EXPECT_FALSE(decodecg::GetDecodeCG());
    // Released after the service, in the reverse order of creation, so that no global object is
    // left for later tests.
    surfacefactory::ReleaseSurfaceFactory();
}

}  // namespace

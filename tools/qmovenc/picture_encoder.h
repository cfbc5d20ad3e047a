// Encodes one picture into a frame record and rebuilds it, with the
// decoder's own transform and prediction code, exactly as a decoder will.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "movie/block_decoder.h"
#include "movie/picture.h"
#include "movie/qmov_header.h"
#include "qmovenc/bit_writer.h"
#include "qmovenc/frame.h"

namespace qmovenc {

struct SPictureSettings {
    // 1 to 31.
    int quantiserScale = 4;
    // Motion search reach in whole samples, 0 to 64.
    int searchRange = 7;
    // Vectors in whole samples only, sent halved with the full-sample flag.
    bool fullSampleVectors = false;
    bool allowSkip = true;
    // Per-macroblock quantiser scale (1 to 31); empty for quantiserScale.
    std::function<int(uint32_t macroblock)> quantiserFor;
};

class CPictureEncoder {
public:
    // The header gives the size and both matrices.
    explicit CPictureEncoder(const qmov::SQmovHeader& header);

    // Each returns the record's bytes and leaves in reconstruction (sized by
    // the caller with CPicture::Allocate) the picture a decoder will make.
    std::vector<uint8_t> EncodeI(const SFrame& frame, uint32_t time, const SPictureSettings& settings,
                                 qmov::CPicture& reconstruction);
    std::vector<uint8_t> EncodeP(const SFrame& frame, uint32_t time, const SPictureSettings& settings,
                                 const qmov::CPicture& past, qmov::CPicture& reconstruction);
    std::vector<uint8_t> EncodeB(const SFrame& frame, uint32_t time, const SPictureSettings& settings,
                                 const qmov::CPicture& past, const qmov::CPicture& future,
                                 qmov::CPicture& reconstruction);

    // The residual size r that covers a search reach in whole samples.
    static unsigned ResidualSizeFor(int searchRange, bool fullSampleVectors);

private:
    struct SSource {
        std::vector<int16_t> y, cb, cr;
    };
    struct SPlan {
        bool intra = false;
        int directions = 0;  // forward and backward flags
        int32_t forward[2] = {0, 0};
        int32_t backward[2] = {0, 0};
        int quantiser = 1;
        int pattern = 0;
        int32_t dc[6] = {};
        qmov::SBlockLevels levels[6];
    };
    struct SSearchResult {
        int32_t vector[2] = {0, 0};
        uint32_t cost = 0;
    };

    void LoadSource(const SFrame& frame);
    int QuantiserFor(const SPictureSettings& settings, uint32_t index) const;
    void SourceBlocks(uint32_t index, int16_t blocks[6][64]) const;
    static void PictureBlocks(const qmov::CPicture& picture, uint32_t index, int16_t blocks[6][64]);
    uint32_t IntraCost(uint32_t index) const;
    uint32_t LumaCost(uint32_t index, const qmov::CPicture& prediction) const;
    bool Fits(uint32_t index, int32_t vx, int32_t vy) const;
    SSearchResult Search(uint32_t index, const qmov::CPicture& reference, const SPictureSettings& settings);
    // The prediction of macroblock i as the decoder forms it, in scratch_.
    void Predict(uint32_t index, int directions, const int32_t forward[2], const int32_t backward[2],
                 const qmov::CPicture* past, const qmov::CPicture* future);
    void PlanIntra(uint32_t index, SPlan& plan) const;
    void PlanInter(uint32_t index, SPlan& plan);
    void Reconstruct(uint32_t index, const SPlan& plan, const qmov::CPicture* past,
                     const qmov::CPicture* future, qmov::CPicture& reconstruction);
    void WriteBlocks(CBitWriter& w, const SPlan& plan, int32_t dcPredictors[3]) const;
    // What follows the type and vectors of a predicted macroblock; a new quantiser is taken up.
    void WriteMacroblockBody(CBitWriter& w, int type, const SPlan& plan, uint32_t run, int& quantiser,
                             int32_t dcPredictors[3]) const;

    const qmov::SQmovHeader& header_;
    uint32_t width_;
    uint32_t height_;
    uint32_t columns_;
    uint32_t count_;
    SSource source_;
    qmov::CPicture scratch_;
};

}  // namespace qmovenc

// A 2-D array in one block, with a pointer to each row.
#pragma once

#include <cstddef>
#include <vector>

namespace graph {

template <typename T>
class CArray2D {
public:
    CArray2D() = default;
    CArray2D(int width, int height) { Resize(width, height); }
    virtual ~CArray2D() = default;
    // The row pointers point into this object's own block.
    CArray2D(const CArray2D&) = delete;
    CArray2D& operator=(const CArray2D&) = delete;

    // Sizes below 1 leave the array empty.
    void Resize(int width, int height)
    {
        Clear();
        if (width < 1 || height < 1) {
            return;
        }
        block_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), T{});
        rows_.resize(static_cast<std::size_t>(height));
        for (int i = 0; i < height; ++i) {
            rows_[static_cast<std::size_t>(i)] = block_.data() + static_cast<std::size_t>(i) * width;
        }
        width_ = width;
        height_ = height;
    }

    void Clear()
    {
        block_ = {};
        rows_ = {};
        width_ = 0;
        height_ = 0;
    }

    T* operator[](int row) { return rows_[static_cast<std::size_t>(row)]; }
    const T* operator[](int row) const { return rows_[static_cast<std::size_t>(row)]; }
    const T* Data() const { return block_.data(); }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    std::vector<T> block_;
    std::vector<T*> rows_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace graph

#pragma once
// A fixed-length window of the latest samples, oldest first; every element starts as NaN so a
// plot can tell samples not yet received from real ones.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace selkora {

class RingBuffer {
public:
    explicit RingBuffer(std::size_t length);

    // Shifts the contents `values.size()` places towards the front, dropping the oldest, and
    // writes the values at the end in order. ValueError unless 1 <= size <= length.
    void extend(std::span<const double> values);
    void append(double value) { extend(std::span<const double>(&value, 1)); }

    // The last `n` elements (newest last); the first `n` elements. IndexError when n > length.
    std::vector<double> get(std::size_t n = 1) const;
    std::vector<double> getleft(std::size_t n = 1) const;

    std::size_t length() const { return data_.size(); }
    const std::vector<double>& data() const { return data_; }
    // The array's text: "[nan, 1.5, 2.0]".
    std::string to_text() const;

private:
    std::vector<double> data_;
};

} // namespace selkora

/*
 * Keeps a fixed-length vector of doubles, oldest first, in which new values push the oldest out at
 * the front. Readers copy slices from either end, and to_text renders the whole window, NaN
 * placeholders included.
 */
#include "instruments/ring_buffer.h"

#include "common/errors.h"
#include "common/number_text.h"

#include <algorithm>
#include <limits>

namespace selkora {

RingBuffer::RingBuffer(std::size_t length)
    : data_(length, std::numeric_limits<double>::quiet_NaN()) {}

void RingBuffer::extend(std::span<const double> values) {
    if (values.empty() || values.size() > data_.size())
        throw ValueError("RingBuffer can only append 1 to " + std::to_string(data_.size()) +
                         " values");
    // Rotating left by the batch size moves the surviving newer values to the front. For example,
    // length 4 [a,b,c,d] extended by two values becomes [c,d,a,b], and the copy then overwrites a
    // and b at the end.
    std::rotate(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(values.size()),
                data_.end());
    std::copy(values.begin(), values.end(),
              data_.end() - static_cast<std::ptrdiff_t>(values.size()));
}

std::vector<double> RingBuffer::get(std::size_t n) const {
    if (n > data_.size())
        throw IndexError("RingBuffer holds fewer values than requested");
    return {data_.end() - static_cast<std::ptrdiff_t>(n), data_.end()};
}

std::vector<double> RingBuffer::getleft(std::size_t n) const {
    if (n > data_.size())
        throw IndexError("RingBuffer holds fewer values than requested");
    return {data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::string RingBuffer::to_text() const {
    std::string text = "[";
    for (std::size_t i = 0; i < data_.size(); ++i) {
        if (i)
            text += ", ";
        text += format_double(data_[i]);
    }
    return text + "]";
}

} // namespace selkora

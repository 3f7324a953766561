#pragma once
// Figure texts are a small HTML subset (<b>, <i>, <em>, <strong>, <br>, <sub>, <sup>,
// <span style="...">). These turn them into plain text for static drawing, or into markup that
// holds nothing beyond that subset.
#include <string>
#include <string_view>

namespace corvex::figure {

// The text without tags: <sup>2</sup> becomes "²" (any superscript that Unicode has), <br>
// a line break, every other tag is dropped and entities are decoded.
std::string plain_text(std::string_view html);

// The subset's tags kept (a span's style only when it is plain declarations, never a url),
// every other "<", ">" and stray "&" escaped: safe to place in a page's body.
std::string safe_html(std::string_view html);

// Text escaped for an HTML element or attribute.
std::string escape_html(std::string_view text);

} // namespace corvex::figure

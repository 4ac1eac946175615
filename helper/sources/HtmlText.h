#pragma once

#include <string>
#include <string_view>

namespace mimora::helper::sources {

// Plain text of an HTML fragment: tags dropped, block ends and <br> as line breaks,
// entities decoded (named, decimal and hex), runs of blank lines collapsed. An image is
// noted as "[image]" so a reply that was only a picture still says so.
std::string htmlToText(std::string_view html);

} // namespace mimora::helper::sources

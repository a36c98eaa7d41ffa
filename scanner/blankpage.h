#pragma once

#include <QImage>

namespace scanner {

// Whether a scanned page is blank: near-white once a margin at the edges is left out (a lid's
// shadow, the paper's edge). Only clearly dark marks count as ink, so scanner dust (a few specks)
// and faint show-through from the back leave a page blank, while a few lines of faint text or a
// dark page do not. Measured on a sample grid of about 600 points across, so it costs little next
// to encoding the page.
bool isBlankPage(const QImage& page);

} // namespace scanner

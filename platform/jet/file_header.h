#pragma once
// The database definition page (page 0): which Jet writes the file, and whether it carries a
// database password or page encryption, which the filler cannot honour.
#include "platform/jet/page_image.h"

namespace talvex::jet {

// Throws JetError unless the image is a Jet 4 file (Access 2000-2003) without password and
// without encryption, whose size is whole pages.
void CheckJet4Header(const PageImage& image);

}  // namespace talvex::jet

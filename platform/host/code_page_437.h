// The PC's character set (code page 437) as Unicode, so that each byte in
// display memory shows on the terminal as the adapter's glyph would.
#ifndef PLATFORM_HOST_CODE_PAGE_437_H
#define PLATFORM_HOST_CODE_PAGE_437_H

#include <stdint.h>

#include <string>

namespace host {

// The glyph of a display-memory byte: UTF-8 on a UTF-8 terminal; else the
// byte itself for printable ASCII and '?' for the rest.
void append_glyph(std::string& out, uint8_t character, bool utf8);

}  // namespace host

#endif

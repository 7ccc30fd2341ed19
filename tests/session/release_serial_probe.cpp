// Reads the serial of manifests cut short inside a character, for the test that
// runs this under valgrind: a read past the end of the text shows there even when
// it happens inside the XML library, which no sanitizer build instruments.
#include <string>

#include "session/serial_record.h"

int main() {
    for (const char* lead : {"\xC4", "\xE4", "\xF0"}) {
        std::string text = std::string("<root serial=\"5\">the cut text ") + lead;
        // No spare room after the text: a step past its end leaves the block.
        text.shrink_to_fit();
        if (ReleaseSerialOf(text)) return 1;
    }
    return ReleaseSerialOf("<root serial=\"5\"><item/></root>") == 5u ? 0 : 1;
}

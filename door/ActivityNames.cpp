// The words the status screen shows for a node's activity code.
#include "door/ActivityNames.h"

// Maps a code to a fixed phrase and assigns it to the caller's text; PrepareScreenTexts passes
// node record 0's code for row 4.
void ActivityName(uint8_t code, PString& text)
{
    const char* name;
    switch (code) {
    case 0: name = "Using Main Program"; break;
    case 1: name = "Logging In"; break;
    case 2: name = "In Chat Mode"; break;
    case 3: name = "Chatting with SYSOP"; break;
    case 4: name = "Reading Messages"; break;
    case 5: name = "Entering a Message"; break;
    case 6: name = "Using Files System"; break;
    case 7: name = "Using Sysop Program"; break;
    case 50: name = "Uploading a File"; break;
    case 51: name = "Downloading a File"; break;
    case 52: name = "Using a Door Program"; break;
    case 53: name = "Logging Off"; break;
    // Codes 8 to 49 and 54 to 255 land here, so name is set on every path.
    default: name = "Not Available"; break;
    }
    PStrAssign(text, name);
}

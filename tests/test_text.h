#pragma once

// Expected texts are spelled with byte escapes, so a wrong dash or a missing
// emoji variation selector in the program shows up as a failure.
#define EN_DASH "\xE2\x80\x93"
#define EM_DASH "\xE2\x80\x94"

#define ROOT_LABEL "396 Hz " EN_DASH " Root Chakra (1st)"
#define SACRAL_LABEL "417 Hz " EN_DASH " Sacral Chakra (2nd)"
#define HEART_LABEL "432 Hz " EN_DASH " Heart Chakra (4th)"
#define SOLAR_LABEL "528 Hz " EN_DASH " Solar Plexus Chakra (3rd)"
#define THROAT_LABEL "741 Hz " EN_DASH " Throat Chakra (5th)"
#define CROWN_LABEL "963 Hz " EN_DASH " Crown Chakra (7th)"
#define THIRD_EYE_LABEL "136.1 Hz - OM (C#3) 3rd Eye (6th)"

#define CHECK_MARK "\xE2\x9C\x85"                // U+2705
#define INFO_SIGN "\xE2\x84\xB9\xEF\xB8\x8F"     // U+2139 U+FE0F
#define WARNING_SIGN "\xE2\x9A\xA0\xEF\xB8\x8F"  // U+26A0 U+FE0F
#define CLOUD "\xE2\x98\x81\xEF\xB8\x8F"         // U+2601 U+FE0F
#define BLACK_CIRCLE "\xE2\x9A\xAB"              // U+26AB
#define RED_CIRCLE "\xF0\x9F\x94\xB4"            // U+1F534
#define ORANGE_SQUARE "\xF0\x9F\x9F\xA7"         // U+1F7E7
#define YELLOW_SQUARE "\xF0\x9F\x9F\xA8"         // U+1F7E8
#define RED_TRIANGLE "\xF0\x9F\x94\xBA"          // U+1F53A
#define MUSICAL_NOTE "\xF0\x9F\x8E\xB5"          // U+1F3B5
#define MEMO "\xF0\x9F\x93\x9D"                  // U+1F4DD
#define SATELLITE_ANTENNA "\xF0\x9F\x93\xA1"     // U+1F4E1
#define COMPASS "\xF0\x9F\xA7\xAD"               // U+1F9ED
#define BLUE_DIAMOND "\xF0\x9F\x94\xB9"          // U+1F539

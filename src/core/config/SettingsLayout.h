// Where the fields of the general settings lie in the 260-byte settings
// image that the dialog and the transfer share.
#pragma once

namespace tovral {

namespace pos {
inline constexpr int kRt = 0;  // 16 bits, low byte first
inline constexpr int kSiz = 2;
inline constexpr int kTfCID = 3;
inline constexpr int kContactID = 4;  // bit 0 e_CID_ON, bit 2 e_SIA_for
inline constexpr int kIO3 = 5;
inline constexpr int kIO4 = 6;
inline constexpr int kUnshown = 7;  // written back as read
inline constexpr int kZones = 8;    // bits 0..2 Zone1..Zone3
inline constexpr int kTT = 9;
inline constexpr int kBl = 10;
inline constexpr int kBn = 11;
inline constexpr int kTf = 12;
inline constexpr int kPin = 13;   // 16 bits; high byte first on the device
inline constexpr int kSPin = 15;  // 16 bits; high byte first on the device
inline constexpr int kUfc = 17;
inline constexpr int kEId = 18;  // never written to the device
inline constexpr int k112 = 19;
inline constexpr int k113 = 20;
inline constexpr int k114 = 21;
inline constexpr int k115 = 22;
inline constexpr int kOffline = 23;  // bit 1 c_M_GFG_Reg_2, bit 2 c_M_GFG_Reg_4
}  // namespace pos

}  // namespace tovral

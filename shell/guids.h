// The control's fixed identities. The type library, the registration and the control object all use
// these; they never change.
#pragma once

#include <windows.h>

#include "base/version.h"

namespace jk {

// Type library JKVARIANT_OCXLib; its version is the two halves of the module's version word.
inline constexpr GUID LIBID_JKVARIANT_OCXLib = {
    0xD46F0A09, 0x6416, 0x432D, {0xA0, 0xE8, 0xAD, 0x82, 0x1E, 0x54, 0x5D, 0x3F}};
inline constexpr WORD kTypeLibMajor = kVersionHighHalf;
inline constexpr WORD kTypeLibMinor = kVersionLowHalf;

// Dispatch interface _DJkVariantOCX.
inline constexpr GUID DIID__DJkVariantOCX = {
    0x77E69E86, 0x4E66, 0x40F5, {0x8B, 0x14, 0x08, 0xA7, 0x64, 0x4C, 0x36, 0x4D}};
// Event interface _DJkVariantOCXEvents (no members).
inline constexpr GUID DIID__DJkVariantOCXEvents = {
    0x6CEF301B, 0x5A7D, 0x45C1, {0x9F, 0x42, 0x15, 0x9A, 0xCE, 0x6E, 0x2A, 0x46}};
// Coclass JkVariantOCX: the control class.
inline constexpr GUID CLSID_JkVariantCtrl = {
    0xB648E6E3, 0x72A8, 0x4149, {0xA3, 0xC7, 0x33, 0x83, 0x0F, 0xA6, 0x73, 0xD7}};
// The control's property page.
inline constexpr GUID CLSID_JkVariantPropPage = {
    0x58E62C85, 0xCFCA, 0x478D, {0x9E, 0xF6, 0xA6, 0x97, 0x2C, 0x35, 0xAF, 0xE7}};

// Dispatch interface _DJkVariantText and coclass JkVariantText: the value as JSON text.
inline constexpr GUID DIID__DJkVariantText = {
    0x3D3E58AD, 0x7DC9, 0x4D64, {0x98, 0xED, 0xAF, 0x3C, 0xF0, 0x91, 0x7D, 0x12}};
inline constexpr GUID CLSID_JkVariantText = {
    0xC39337B8, 0x9BEC, 0x4E83, {0x9B, 0x42, 0x77, 0x8A, 0x21, 0x5D, 0xFD, 0x30}};

// Dispatch interface _DJkVariantNode and coclass JkVariantNode: one node, its members by name or
// position.
inline constexpr GUID DIID__DJkVariantNode = {
    0x72ED2E97, 0x912A, 0x498E, {0x8E, 0xE0, 0xE9, 0x7A, 0xA7, 0x63, 0xC7, 0x00}};
inline constexpr GUID CLSID_JkVariantNode = {
    0x3ED3F557, 0x6CBB, 0x4648, {0xBC, 0x7F, 0x84, 0x47, 0x15, 0x92, 0x7E, 0xCC}};

// The component categories of objects safe for scripting and safe for initialising.
inline constexpr GUID kCatidSafeForScripting = {
    0x7DD95801, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};
inline constexpr GUID kCatidSafeForInitializing = {
    0x7DD95802, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};

inline constexpr char kControlProgId[] = "JKVARIANTOCX.JkVariantCtrl.1";
inline constexpr char kPropPageProgId[] = "JKVARIANTOCX.JkVariantPropPage.1";
inline constexpr char kTextProgId[] = "JKVARIANTOCX.JkVariantText.1";
inline constexpr char kNodeProgId[] = "JKVARIANTOCX.JkVariantNode.1";

}  // namespace jk

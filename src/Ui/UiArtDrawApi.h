#pragma once
// Drawing with the UI art (UiArtApi.h): small routines and frame procedures
// several screens share. Each draws into content layers being painted
// (messages 1 and 8).
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Ui/UiArtApi.h"

// The selection border round `rect`, grown by 2 on every side: image 2 when
// selected and highlighted, 1 when selected, 0 when highlighted, nothing for
// neither; a nine-grid with 16 x 16 corners on the content layer `layer`
// (the clip is the callers' word and not used).
void UiArtDrawSelectBorder(FrId frame, const FrRect* rect, uint32_t layer, int selected, int highlighted,
                           const FrRect* clip);
// The same on a content layer of the caller's choice (layer 7 shows only
// while the frame has the focus).
void UiArtDrawSelectBorderOn(FrId frame, const FrRect* rect, uint32_t contentLayer, int selected, int highlighted);
// The 256 x 64 banner from (0, 0) to (width, 64) on content layer `layer`.
void UiDrawBannerArt(FrId frame, float width, uint32_t layer);
// The 16 x 16 accent on content layer 4 beside the frame's first text line:
// from 16 left of the line's left edge, 4 below its baseline to 12 above.
uint32_t UiPanelAccentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// A framed panel: its 128 x 128 nine-grid over the frame on layer 0 (under the
// frame's own content), content
// margins left 8, bottom 10, right 16, top 14; the outer hit test answers 0.
uint32_t UiPanelFrameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The banner and the framed panel by the names other screens know them by:
// the bar's background strip and the panel behind a screen's steps.
inline constexpr void (*UiDrawBarBackground)(FrId frame, float width, uint32_t layer) = UiDrawBannerArt;
inline constexpr FrProc UiPanelBackgroundProc = UiPanelFrameProc;
// A small image button, a kind of the button control (its base): cell 2 disabled, else cell 1
// hovered, ticked (72) or held (73), else cell 0, from the class's image list
// (32 x 16 cells on a 64 x 32 page) kept from class message 5 to 6; it
// prefers 32 x 16.
uint32_t UiSmallBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The loading frame's band along the bottom of a frame of `size`, added as
// one model on `layer`.
void UiLoadingGradient(FrId frame, Vec2 size, uint32_t layer);
// A 4-vertex quad of `size` with n texture-coordinate sets (vertex format
// 256 x 2^n - 255): set i runs from origins[i] at the corner (0, height) over
// sizes[i]. The caller closes the geoset.
HGrGeoset UiQuadGeoset(Vec2 size, uint32_t layerCount, const Vec2* layerSizes, const Vec2* layerOrigins);

// The Gallery's "Export for Internet Publishing": the publishing run with its screens (the title
// picker, the TradeMe and REAXML exporters, the message viewer and the upload window).
//
//   InternetPublishClick(gallery, ListingList()->Ticks(), this);
#pragma once

#include "data/publishing/PublishRun.h"

class QWidget;

namespace kivo {

// The hooks of a run shown on screen; tests replace single ones.
TPublishRunHooks GalleryPublishHooks(T__dmGallery &gallery, const TGalleryTicks &ticks, QWidget *parent);

TPublishRunResult InternetPublishClick(T__dmGallery &gallery, const TGalleryTicks &ticks, QWidget *parent);

}  // namespace kivo

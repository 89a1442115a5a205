#pragma once

#include "Panel/IdleStateView.h"

#include "quenbry/platform/FileSystem.h"
#include "quenbry/platform/ImageDecoder.h"

namespace quenbry::widget {

// The widget's images from the host's resources ("resources/icons/..."),
// found as every asset is; an icon that is missing draws our placeholder
// artwork of the same name. Null facilities give no images.
IdleStateView::Artwork loadWidgetArtwork(const platform::FileSystem* files, const platform::ImageDecoder* images);

} // namespace quenbry::widget

/*
 * Finds the picture embedded in the program's binary resources for each product id, and draws it.
 * pictureFor checks a process-wide cache first and, on a miss, loads the picture through
 * loadPicture from the fixed table. The result is stored whether it is valid or null, so each id
 * is looked up and decoded at most once. drawPicture draws that image scaled to cover an area, or
 * a gradient placeholder with an optional caption.
 */
#include "catalogue/ProductPictures.h"

#include "app/Palette.h"

#include <BinaryData.h>

namespace
{
// Links a product id to the name of its embedded resource.
struct PictureRow
{
    const char* productId;
    const char* resourceName;
};

// Plugins first (JPEG), then the three programs of the software table (PNG).
constexpr PictureRow pictureTable[] = {
    { "velvet-reverb", "plug_velvet_jpg" },  { "tape-echo", "plug_tapeecho_jpg" },
    { "warm-comp", "plug_warmcomp_jpg" },    { "glass-eq", "plug_glasseq_jpg" },
    { "vocal-tune", "plug_vocaltune_jpg" },  { "bass-forge", "plug_bassforge_jpg" },
    { "drum-bus", "plug_drumbus_jpg" },      { "stereo-wide", "plug_stereowide_jpg" },
    { "lofi-crusher", "plug_lofi_jpg" },     { "spectral-gate", "plug_spectral_jpg" },
    { "tavik-studio", "soft_studio_png" },   { "tavik-orchestra", "soft_orchestra_png" },
    { "tavik-drumkit", "soft_drumkit_png" },
};

juce::Image loadPicture (const juce::String& productId)
{
    for (auto& row : pictureTable)
    {
        if (productId != row.productId)
            continue;

        int size = 0;
        const char* data = BinaryData::getNamedResource (row.resourceName, size);
        // A missing resource, or one of four bytes or fewer, gives a null image without trying to
        // decode it.
        if (data == nullptr || size <= 4)
            return {};
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }
    return {};
}

/** Kept until the framework shuts down, so no image outlives it. */
struct PictureCache : private juce::DeletedAtShutdown
{
    juce::HashMap<juce::String, juce::Image> pictures;

    // Clears the singleton's pointer, so a later getInstance cannot hand out the deleted object.
    ~PictureCache() override { clearSingletonInstance(); }
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (PictureCache)
};

JUCE_IMPLEMENT_SINGLETON (PictureCache)
} // namespace

juce::Image pictureFor (const juce::String& productId)
{
    auto& cache = PictureCache::getInstance()->pictures;

    if (cache.contains (productId))
        return cache[productId];

    auto image = loadPicture (productId);
    // A null image is cached as well, so an id without a picture is not searched for again.
    cache.set (productId, image);
    return image;
}

void drawPicture (juce::Graphics& g, juce::Rectangle<float> area, const Item& item, const juce::String& caption,
                  float captionHeight)
{
    const auto image = pictureFor (item.id);

    if (image.isValid())
    {
        juce::Graphics::ScopedSaveState state (g);
        // The clip keeps the covering image's overflow inside the area.
        g.reduceClipRegion (area.toNearestInt());
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);

        const float iw = (float) image.getWidth();
        const float ih = (float) image.getHeight();
        // The larger of the two scales makes the image cover the whole area, cropping what
        // overflows. For example, a 200x100 image in a 44x51 area scales by max(0.51, 0.22) = 0.51
        // to 102x51. It is centred across, so 29 pixels are cut on each side, and aligned to the
        // top.
        const float s = juce::jmax (area.getHeight() / ih, area.getWidth() / iw);
        const juce::Rectangle<float> target (area.getX() + (area.getWidth() - iw * s) * 0.5f, area.getY(), iw * s, ih * s);
        g.drawImage (image, target);

        g.setColour (Palette::divider);
        g.drawRoundedRectangle (area, 10.0f, 1.0f);
        return;
    }

    g.setGradientFill (
        juce::ColourGradient (Palette::placeholderFill, area.getTopLeft(), Palette::fieldFill, area.getBottomRight(), false));
    g.fillRoundedRectangle (area, 10.0f);
    g.setColour (Palette::divider);
    g.drawRoundedRectangle (area, 10.0f, 1.0f);

    if (caption.isNotEmpty())
    {
        g.setColour (Palette::textMuted);
        g.setFont (hubFont (captionHeight));
        g.drawText (caption, area, juce::Justification::centred, true);
    }
}

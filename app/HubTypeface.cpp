/*
 * Builds typefaces from FreeType faces that form a fallback chain. Each character comes from the
 * first face in the list that has it, and its outline becomes a path scaled to the primary face's
 * height. `HubDefaultLookAndFeel` builds a regular and a bold chain, installs itself as the
 * default look-and-feel, and serves them for the default sans-serif font. It restores the previous
 * default when destroyed.
 */
#include "app/HubTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace
{
FT_Library freeTypeLibrary()
{
    // The library is created once, on first use, and shared by every face.
    static FT_Library library = []
    {
        FT_Library lib = nullptr;
        FT_Init_FreeType (&lib);
        return lib;
    }();
    return library;
}

struct OutlineSink
{
    juce::Path path;
    float scale = 1.0f;
    bool open = false;

    // The y value is negated because FreeType's y axis points up and the path's points down.
    juce::Point<float> map (const FT_Vector* v) const { return { (float) v->x * scale, -(float) v->y * scale }; }
};

int moveTo (const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*> (user);
    // Each new contour closes the one before it.
    if (s->open)
        s->path.closeSubPath();
    s->path.startNewSubPath (s->map (to));
    s->open = true;
    return 0;
}

int lineTo (const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*> (user);
    s->path.lineTo (s->map (to));
    return 0;
}

int conicTo (const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*> (user);
    // A FreeType conic segment is a quadratic Bézier curve.
    s->path.quadraticTo (s->map (control), s->map (to));
    return 0;
}

int cubicTo (const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*> (user);
    s->path.cubicTo (s->map (c1), s->map (c2), s->map (to));
    return 0;
}
} // namespace

struct HubTypeface::Face
{
    FT_Face face = nullptr;
    float scale = 1.0f; // font units -> height-normalised units
    bool embolden = false;

    ~Face()
    {
        if (face != nullptr)
            FT_Done_Face (face);
    }
};

HubTypeface::HubTypeface (const std::vector<Platform::FontFace>& faceList, bool bold)
{
    float ascent = 0.8f;

    for (auto& f : faceList)
    {
        FT_Face ftFace = nullptr;
        // Faces that fail to open are skipped, so the first face that opens becomes the primary
        // one.
        if (FT_New_Face (freeTypeLibrary(), f.file.toRawUTF8(), f.index, &ftFace) != 0)
            continue;

        FT_Select_Charmap (ftFace, FT_ENCODING_UNICODE);
        auto face = std::make_unique<Face>();
        face->face = ftFace;
        face->embolden = f.embolden;

        if (faces.empty())
        {
            // Every face is scaled to the primary face's em, so Chinese glyphs match
            // the Latin ones in size.
            const float asc = (float) ftFace->ascender;
            const float desc = (float) ftFace->descender;
            // The descender is negative. For example, ascender 880, descender -120 and
            // `units_per_EM` 1000 give a height of 1000, `primaryScale` 1.0 and ascent 0.88. A
            // height of zero or less falls back to `units_per_EM`.
            const float height = asc - desc > 0 ? asc - desc : (float) ftFace->units_per_EM;
            primaryScale = (float) ftFace->units_per_EM / height;
            ascent = asc / height;
        }

        // Every face maps one of its own ems to the same size. A primary with a 1000-unit em and
        // `primaryScale` 1 gets 1/1000, and a fallback with a 2048-unit em gets 1/2048, so an em
        // becomes 1.0 in both. `jmax` keeps a zero em from dividing by zero.
        face->scale = primaryScale / (float) juce::jmax ((FT_UShort) 1, ftFace->units_per_EM);
        faces.push_back (std::move (face));
    }

    // If no face opened, the ascent stays at 0.8 and the typeface has no faces.
    setCharacteristics (juce::Font::getDefaultSansSerifFontName(), bold ? "Bold" : "Regular", ascent, L' ');
}

HubTypeface::~HubTypeface() = default;

bool HubTypeface::isUsable() const noexcept
{
    return ! faces.empty();
}

bool HubTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    for (auto& f : faces)
    {
        // Index 0 means this face lacks the character, so the next face is tried.
        const auto glyphIndex = FT_Get_Char_Index (f->face, (FT_ULong) character);
        if (glyphIndex == 0)
            continue;

        // Loading unscaled keeps coordinates in font units for the scaling below. A load failure
        // in the face that has the glyph ends the search without trying later faces.
        if (FT_Load_Glyph (f->face, glyphIndex,
                           FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM) != 0)
            return false;

        auto* slot = f->face->glyph;
        if (f->embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        {
            // The emboldening strength is one 24th of the em, so a 1000-unit em adds 41 units in
            // each direction.
            const auto strength = (FT_Pos) (f->face->units_per_EM / 24);
            FT_Outline_EmboldenXY (&slot->outline, strength, strength);
        }

        OutlineSink sink;
        sink.scale = f->scale;

        if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
        {
            FT_Outline_Funcs funcs { moveTo, lineTo, conicTo, cubicTo, 0, 0 };
            FT_Outline_Decompose (&slot->outline, &funcs, &sink);
            if (sink.open)
                sink.path.closeSubPath();
        }

        // A glyph that is not an outline is still added, with an empty path but its advance.
        addGlyph (character, sink.path, (float) slot->metrics.horiAdvance * f->scale);

        // Kerning pairs for the Latin range only: walking the whole font per glyph is slow.
        if (FT_HAS_KERNING (f->face) && character < 0x250)
        {
            // Adds pairs with this character on the left and each character from 0x20 up to 0x24F
            // in the same face on the right, keeping only non-zero offsets.
            for (juce::juce_wchar other = 0x20; other < 0x250; ++other)
            {
                const auto otherIndex = FT_Get_Char_Index (f->face, (FT_ULong) other);
                if (otherIndex == 0)
                    continue;
                FT_Vector kerning;
                if (FT_Get_Kerning (f->face, glyphIndex, otherIndex, FT_KERNING_UNSCALED, &kerning) == 0 && kerning.x != 0)
                    addKerningPair (character, other, (float) kerning.x * f->scale);
            }
        }

        return true;
    }

    return false;
}

HubDefaultLookAndFeel::HubDefaultLookAndFeel()
{
    auto& platform = Platform::get();

    // A weight with no face list, or whose faces all failed to open, stays null, and
    // `getTypefaceForFont` then falls back to the base class.
    for (const bool isBold : { false, true })
    {
        auto faceList = platform.interfaceFontFaces (isBold);
        if (faceList.empty())
            continue;

        juce::Typeface::Ptr typeface = new HubTypeface (faceList, isBold);
        if (! static_cast<HubTypeface*> (typeface.get())->isUsable())
            continue;

        (isBold ? bold : regular) = typeface;
    }

    // The previous default is kept so the destructor can put it back.
    previousDefault = &juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel (this);
    // Fonts measured before this point were cached with the framework's faces.
    juce::Typeface::clearTypefaceCache();
}

juce::Typeface::Ptr HubDefaultLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only the default sans-serif name is served from the hub faces; every other font goes to the
    // base class.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        auto& chosen = font.isBold() ? bold : regular;
        if (chosen != nullptr)
            return chosen;
    }

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

HubDefaultLookAndFeel::~HubDefaultLookAndFeel()
{
    // The previous default is restored only while this object is still the default, so a default
    // set later by someone else is left in place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (previousDefault.get());
        juce::Typeface::clearTypefaceCache();
    }
}

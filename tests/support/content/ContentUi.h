#pragma once
// The UI's content set: a file for every row of the UI art table (textures
// and cursors as small texture containers, simple models, short sounds), the
// form file with every form the UI's screens apply, the string files of
// languages 0 and 2 with every text the screens show, the news file and the
// agreement texts. Tests put them in an archive; XqContentTool startup puts
// them in the demo content folder. In an archive the set also holds the
// composite catalogue.
#include "support/content/Content.h"

#include <string>
#include <vector>

struct ContentModel;

struct ContentUiFile {
  uint32_t id;
  ContentBytes bytes;
};

// The forms the screens apply, each with one control "Body" over its design size.
extern const char* const kContentUiForms[];
extern const size_t kContentUiFormCount;

// The form file (a UTF-16 profile: one section per form, "DefSize=w,h" and its
// controls), the game UI's forms (ContentGameUi.h) among them.
ContentBytes ContentUiFormFile();
// A short tone as a PCM wave file (16 bits, mono, 22050 Hz).
ContentBytes ContentUiWave(uint32_t milliseconds, uint32_t seed);
// The art's two looks: patterned (every texel of a texture its own
// colour, so a test's picture shows which texels were drawn; the tests'
// default) and plain (ContentUiPlainArt.h: what `make run` shows).
enum class ContentUiArtStyle { kPatterned, kPlain };
// Every file of the UI art table at its id, the form file among them.
std::vector<ContentUiFile> ContentUiArtFiles(ContentUiArtStyle style = ContentUiArtStyle::kPatterned);
// The tabard's overlay texture, one of the art files beside the art table's.
constexpr uint32_t kContentTabardOverlayFile = 107270;
// The model every stage row of the patterned art holds: the sample cube, over
// the art table's panel picture so the stage draws no missing texture.
ContentModel ContentUiStageModel();
// The plain art's (make run's) model of a stage row `fileId`: the character
// stands on a low round plinth in the panel's body colour (the middle of the
// panel picture); the backdrop, its details, the mirror, the focus marker,
// the sky and the props have no art of their own and draw nothing, where the
// cube would stand at the character's feet or in its chest.
ContentModel ContentUiPlainStageModel(uint32_t fileId);

// The text ids the screens show (ContentUiStringIds.cpp), the well-known ones
// among them: 1 the empty text, 3 the placeholder, 4 a lone number
// ("%num1%"), 8 a lone literal ("%str1%"), and the gender markers the
// character info appends to its lines, empty.
extern const uint32_t kContentUiStringIds[];
extern const size_t kContentUiStringIdCount;
inline constexpr uint32_t kContentUiFemaleMarker = 10, kContentUiMaleMarker = 11;
// The languages the set has string files and agreement texts for.
inline constexpr uint32_t kContentUiLanguages[] = {0, 2};
// What the string files say for an id. kWords, what a person reads: the
// English text of the words table (ContentUiWords.cpp) in language 0, where
// it has one, else the id form. kIds: the id form, "Text id" ("Texte id" in
// language 2) for the UI's ids and "[id]" for the game UI's (ContentGameUi.h),
// so that a test reads which text a control shows.
enum class ContentUiTexts { kWords, kIds };
// The words table's English text of an id: null when it has none.
const char16_t* ContentUiWord(uint32_t id);
// The ids the words table has a text for, in its order.
std::vector<uint32_t> ContentUiWordIds();
// The text of a listed id or a country's name in a language; other ids: the
// empty text.
std::u16string ContentUiStringText(uint32_t language, uint32_t id, ContentUiTexts texts = ContentUiTexts::kWords);
// The name of the game constants' country i in every language: "land xx" and
// "LAND XX" with the code, the case alternating from one country to the next,
// so that only a comparison without regard to case orders them by code;
// Germany's is "germany", and Andorra's and Angola's differ only in case.
std::u16string ContentUiCountryName(uint32_t country);
// The demo name of state table entry `state`: "State " and its code, "Other" for "Ot".
std::u16string ContentUiStateName(uint32_t state);
// A store item's name (0-99) as the store's tiles show it: a kind of goods,
// numbered from the second item of the kind on.
std::u16string ContentUiStoreItemName(uint32_t item);
// A skill's demo name (0-3421), distinct for every skill: a word of quality
// and a kind of skill, with a place word from the 577th skill on. A skill
// name another window has a word (or a listed text) for keeps it.
std::u16string ContentUiSkillName(uint32_t skill);
// A language's string files that hold a listed id, at the ids the language
// file table names (the id plan's string-file block); every other record of
// such a file is the empty text.
std::vector<ContentUiFile> ContentUiStringFiles(uint32_t language, ContentUiTexts texts = ContentUiTexts::kWords);
// For a language without the set's texts: the string files that hold the
// languages' names (each name in its own words), the rest of them empty.
// ContentUiFiles holds them for languages 1 and 3 to 10.
std::vector<ContentUiFile> ContentUiLanguageNameFiles(uint32_t language);

// The font table's faces for its first range, Latin (code points 33 to
// 126): the set's texts in both its languages use no other. Every face's
// range file holds the glyph records the glyph tool made for the face's size
// (ContentUiGlyphs.h: DejaVu Sans, each glyph whole on the face's line and
// within its maximum width).
// The table's ranges the set has files for: the basic letters and the
// second range's (161 to 254: "½" of a skill's time, accented letters).
inline constexpr uint32_t kContentUiFontRanges = 2;
std::vector<ContentUiFile> ContentUiFontFiles();

// The news file (archive file 10, a UTF-16 profile): one entry for every
// language of the set, one for all, and the chat filter section the view skips.
inline constexpr uint32_t kContentUiNewsFileId = 10;
ContentBytes ContentUiNewsFile();
// Any news text as the servers store it (UTF-16 with its byte-order mark).
ContentBytes ContentUiNewsBytes(const std::u16string& text);
// The agreement texts (UTF-16) of every territory that asks for one, in the
// set's languages, at the ids the agreement table names.
std::vector<ContentUiFile> ContentUiAgreementFiles();

// The UI's files: art, strings, fonts, news and agreements (what XqContentTool
// startup adds to the demo content folder).
std::vector<ContentUiFile> ContentUiFiles(ContentUiArtStyle style = ContentUiArtStyle::kPatterned,
                                         ContentUiTexts texts = ContentUiTexts::kWords);

// The whole set in an in-memory archive: the UI's files and the composite
// catalogue (ContentCompositeCatalogue.h: its data file, models and textures)
// that the character screens show.
class MemArchive;
void ContentUiPutArchive(MemArchive* archive, ContentUiTexts texts = ContentUiTexts::kWords);
// The UI files a world is played with: the UI's, with the game view's forms
// and texts in their place and added.
std::vector<ContentUiFile> ContentUiWorldFiles(ContentUiArtStyle style = ContentUiArtStyle::kPatterned);
// The world's art beside its composite catalogue: the characters' blob
// shadow, the rings under a hovered or targeted agent and the model effects
// such an agent takes.
std::vector<ContentUiFile> ContentUiWorldArt();
// The set a world is played with (what XqContentTool run adds): the world's
// UI files, its composite catalogue with its models and textures, and its art.
void ContentUiPutWorldArchive(MemArchive* archive, ContentUiArtStyle style = ContentUiArtStyle::kPatterned);

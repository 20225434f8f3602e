// The pile of past rolls: filing and numbering, the current bone following edits, fills
// heard going into their bone, and the "pile2" text written and read back, including
// texts that come from outside broken.
#include "RampLoop.h"
#include "harness/EditionFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Pile = EditionFixture;
using Settings = std::vector<std::pair<const char*, const char*>>;

namespace
{
    // A 16-step loop (CUT 1/16 on four beats) at a CHAOS where every roll differs.
    std::unique_ptr<OfflineHost> sixteenSteps (const Settings& more = {}, bool lite = false)
    {
        auto h = RampLoop::host (RampLoop::make (4, 120.0, 12000.0),
                                 { { "cut", "1/16" }, { "keep", "Off" }, { "fillevery", "Off" }, { "chaos", "80%" } }, lite);
        juce::String error;
        for (const auto& [id, text] : more)
            EXPECT_TRUE (h->setText (id, text, error)) << error;
        return h;
    }

    std::vector<int> packed (const Shuffler& s)
    {
        std::vector<int> words;
        for (int i = 0; i < s.steps.load(); ++i)
            words.push_back (StepFx::pack (s.pattern[0][i].load(), s.stepFx[i].load()));
        return words;
    }

    // Writes a bone's words back into the playing pattern, as bringing a bone back does.
    void play (Shuffler& s, const std::vector<int>& words)
    {
        for (size_t i = 0; i < words.size(); ++i)
        {
            s.pattern[0][i].exchange (StepFx::sliceOfPacked (words[i]));
            s.stepFx[i].exchange (StepFx::wordOfPacked (words[i]));
        }
    }

    std::vector<int> idsOf (const QuillmoxProcessor& proc)
    {
        std::vector<int> ids;
        for (const auto& bone : proc.pile)
            ids.push_back (bone.id);
        return ids;
    }

    std::vector<int> range (int from, int to)
    {
        std::vector<int> out;
        for (int i = from; i <= to; ++i)
            out.push_back (i);
        return out;
    }

    // A tick's pile steps after a roll of the user's.
    void rollAndFile (QuillmoxProcessor& proc)
    {
        proc.rollNow();
        proc.fileRoll();
    }

    // Sixteen step words "w0,w1,...", slice i + shift of step i.
    juce::String stepsText (int shift = 0)
    {
        juce::StringArray words;
        for (int i = 0; i < 16; ++i)
            words.add (juce::String ((i + shift) % 16));
        return words.joinIntoString (",");
    }

    bool sameFill (const SavedFill& a, const SavedFill& b)
    {
        return a.chaos == b.chaos && a.transpose == b.transpose && a.seed == b.seed;
    }
}

//==============================================================================
TEST_F (Pile, EachNewRollBecomesTheNextNumberedBone)
{
    auto h = sixteenSteps();
    auto& proc = RampLoop::processorOf (*h);
    ASSERT_EQ (proc.shuffler.steps.load(), 16);

    std::vector<std::vector<int>> patterns;
    for (int bone = 1; bone <= 4; ++bone)
    {
        SCOPED_TRACE (bone);
        const int version = proc.pileVersion;
        if (bone == 1)
            proc.fileRoll(); // the pattern the loop started with
        else
            rollAndFile (proc);
        patterns.push_back (packed (proc.shuffler));

        ASSERT_EQ (proc.pile.size(), (size_t) bone);
        EXPECT_EQ (proc.pile.back().id, bone);
        EXPECT_EQ (proc.pile.back().steps, patterns.back());
        EXPECT_FALSE (proc.pile.back().starred);
        EXPECT_TRUE (proc.pile.back().fills.empty());
        EXPECT_EQ (proc.currentBone, bone);
        EXPECT_EQ (proc.lastBoneNumberGiven(), bone);
        EXPECT_EQ (proc.lastFiledRoll(), proc.shuffler.rollCount.load());
        EXPECT_EQ (proc.pileVersion, version + 1);
    }

    // A tick without a roll or an edit changes nothing.
    const int version = proc.pileVersion;
    proc.fileRoll();
    EXPECT_EQ (proc.pile.size(), 4u);
    EXPECT_EQ (proc.pileVersion, version);

    EXPECT_TRUE (proc.isCurrentPattern (3));
    EXPECT_FALSE (proc.isCurrentPattern (2));
    EXPECT_FALSE (proc.isCurrentPattern (-1));
    EXPECT_FALSE (proc.isCurrentPattern (4));
}

// Bone 3's pattern brought back with every step locked: the next roll keeps it, and the
// filing makes bone 3 current instead of filing a copy.
TEST_F (Pile, ARollThatLandsOnBoneThreeMakesItCurrent)
{
    auto h = sixteenSteps();
    auto& proc = RampLoop::processorOf (*h);
    proc.fileRoll();
    for (int i = 0; i < 4; ++i)
        rollAndFile (proc);
    ASSERT_EQ (idsOf (proc), range (1, 5));

    const auto bone3 = proc.pile[2].steps;
    play (proc.shuffler, bone3);
    for (int i = 0; i < 16; ++i)
        proc.shuffler.locked[i].exchange (1);
    const int version = proc.pileVersion;
    const int rolls = proc.shuffler.rollCount.load();

    rollAndFile (proc);

    EXPECT_EQ (proc.shuffler.rollCount.load(), rolls + 1);
    EXPECT_EQ (packed (proc.shuffler), bone3);
    EXPECT_EQ (idsOf (proc), range (1, 5)) << "no bone added";
    EXPECT_EQ (proc.currentBone, 3);
    EXPECT_EQ (proc.lastBoneNumberGiven(), 5) << "no number used up";
    EXPECT_EQ (proc.pileVersion, version + 1);
    EXPECT_EQ (proc.pile[2].steps, bone3);
}

// Past 24 bones the oldest unstarred goes; when all are starred, the oldest.
TEST_F (Pile, TheTwentyFifthBoneDropsTheOldestUnstarredOne)
{
    struct Case { const char* name; std::vector<int> starred; std::vector<int> left; int current; };
    std::vector<int> all = range (1, 24);
    std::vector<int> twoToTwentyFive = range (2, 25);
    std::vector<int> withoutThree = range (1, 2);
    for (int i = 4; i <= 25; ++i)
        withoutThree.push_back (i);

    for (const auto& c : { Case { "none starred", {}, twoToTwentyFive, 25 },
                           Case { "1 and 2 starred", { 1, 2 }, withoutThree, 25 },
                           Case { "all starred: the new bone goes at once", all, all, 25 } })
    {
        SCOPED_TRACE (c.name);
        auto h = sixteenSteps();
        auto& proc = RampLoop::processorOf (*h);
        proc.fileRoll();
        for (int i = 2; i <= 24; ++i)
            rollAndFile (proc);
        ASSERT_EQ (idsOf (proc), range (1, 24)) << "every roll a new pattern";
        for (int id : c.starred)
            proc.pile[(size_t) id - 1].starred = true;
        const int version = proc.pileVersion;

        rollAndFile (proc);

        EXPECT_EQ (idsOf (proc), c.left);
        EXPECT_EQ (proc.currentBone, c.current);
        EXPECT_EQ (proc.lastBoneNumberGiven(), 25);
        EXPECT_EQ (proc.pileVersion, version + 1) << "one change for the filing";
    }
}

// A restore appends every fitting bone and does not trim; the next filing does, and with
// every bone starred it drops the new bone, then the oldest restored ones.
TEST_F (Pile, ThirtyRestoredStarredBonesStayUntilTheNextFiling)
{
    auto h = sixteenSteps();
    auto& proc = RampLoop::processorOf (*h);
    juce::StringArray entries;
    for (int id = 1; id <= 30; ++id)
        entries.add (juce::String (id) + ":" + stepsText (id % 16) + "|0.7000/1.00/" + juce::String (id));
    // Step words that differ from every restored bone: slice 15 reversed on step 0.
    proc.shuffler.stepFx[0].exchange (StepFx::reverse);
    proc.shuffler.pattern[0][0].exchange (15);

    proc.restorePile (entries.joinIntoString (";"));
    ASSERT_EQ (proc.pile.size(), 30u);
    EXPECT_EQ (proc.lastBoneNumberGiven(), 30);

    proc.fileRoll();
    EXPECT_EQ (idsOf (proc), range (7, 30));
    EXPECT_EQ (proc.currentBone, 31);
    for (const auto& bone : proc.pile)
        EXPECT_TRUE (bone.starred);

    // The current bone is gone: edits and fills find nothing to change.
    const auto before = proc.pileText();
    const int version = proc.pileVersion;
    proc.shuffler.stepFx[1].exchange (StepFx::reverse);
    proc.fileRoll();
    proc.noteFills();
    EXPECT_EQ (proc.pileText(), before);
    EXPECT_EQ (proc.pileVersion, version);
}

//==============================================================================
// Edits of the pattern playing now go into its bone in place; an edit that makes the
// pattern another bone's makes that bone current and leaves both as they were.
TEST_F (Pile, TheCurrentBoneFollowsEditsUnlessTheyMatchAnotherBone)
{
    auto h = sixteenSteps();
    auto& proc = RampLoop::processorOf (*h);
    proc.fileRoll();
    rollAndFile (proc);
    rollAndFile (proc);
    ASSERT_EQ (proc.currentBone, 3);
    const auto bone1 = proc.pile[0].steps;

    // Slice of step 0 reversed, or no longer reversed: the word changes either way.
    const int slice = proc.shuffler.pattern[0][0].load();
    const bool reversed = (proc.shuffler.stepFx[0].load() & StepFx::reverse) != 0;
    proc.setSliceFx (slice, reversed ? FxMask::reverse : 0, reversed ? 0 : FxMask::reverse);
    const auto edited = packed (proc.shuffler);
    ASSERT_NE (edited, proc.pile[2].steps);
    int version = proc.pileVersion;

    proc.fileRoll(); // no new roll: the tick keeps the edits
    EXPECT_EQ (idsOf (proc), range (1, 3));
    EXPECT_EQ (proc.pile[2].steps, edited);
    EXPECT_EQ (proc.currentBone, 3);
    EXPECT_EQ (proc.pileVersion, version + 1);
    EXPECT_TRUE (proc.isCurrentPattern (2));

    play (proc.shuffler, bone1);
    version = proc.pileVersion;
    proc.keepPileEdits();
    EXPECT_EQ (proc.currentBone, 1);
    EXPECT_EQ (proc.pile[0].steps, bone1);
    EXPECT_EQ (proc.pile[2].steps, edited);
    EXPECT_EQ (proc.pileVersion, version);
}

// A bone of another step count is never rewritten by the pattern now playing.
TEST_F (Pile, EditsNeverRewriteABoneOfAnotherStepCount)
{
    auto h = sixteenSteps();
    auto& proc = RampLoop::processorOf (*h);
    proc.pile.push_back ({ { 1, 2, 3 }, false, 9, {} });
    proc.currentBone = 9;
    const int version = proc.pileVersion;
    proc.keepPileEdits();
    EXPECT_EQ (proc.pile[0].steps, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (proc.pileVersion, version);
}

TEST_F (Pile, WithoutStepsARollIsNotedAndNothingFiled)
{
    QuillmoxProcessor proc (false);
    ASSERT_EQ (proc.shuffler.steps.load(), 0);
    proc.rollNow();
    const int version = proc.pileVersion;
    proc.fileRoll();
    EXPECT_EQ (proc.lastFiledRoll(), proc.shuffler.rollCount.load());
    EXPECT_TRUE (proc.pile.empty());
    EXPECT_EQ (proc.pileVersion, version);
}

//==============================================================================
// The song plays ten fill bars with the timer's pile steps between blocks: the bone keeps
// the first eight fills heard, in order, with their CHAOS and pitch.
TEST_F (Pile, FillsHeardGoIntoTheCurrentBoneUpToEight)
{
    auto h = sixteenSteps ({ { "keep", "On" }, { "fillevery", "1 bar" }, { "pitch", "On" } });
    auto& proc = RampLoop::processorOf (*h);
    const int version = proc.pileVersion;
    h->setTickHook ([&proc] { proc.fileRoll(); proc.noteFills(); });

    std::vector<SavedFill> planned;
    int lastBar = -1;
    h->setBlockObserver ([&] (bool entering)
    {
        if (entering || proc.plannedFillBar() < 0 || proc.plannedFillBar() == lastBar)
            return;
        lastBar = proc.plannedFillBar();
        planned.push_back ({ proc.fillChaos.load(), proc.fillTranspose.load(), 0 });
    });

    juce::String error;
    ASSERT_TRUE (h->render (10 * 96000 + 24000, error)) << error; // into the last beat of bar 10
    h->setBlockObserver (nullptr);
    ASSERT_GE (planned.size(), 10u);

    ASSERT_EQ (idsOf (proc), (std::vector<int> { 1 }));
    const auto& fills = proc.pile[0].fills;
    ASSERT_EQ (fills.size(), 8u);
    for (size_t i = 0; i < fills.size(); ++i)
    {
        EXPECT_EQ (fills[i].chaos, planned[i].chaos) << i;
        EXPECT_EQ (fills[i].transpose, planned[i].transpose) << i;
    }
    EXPECT_EQ (proc.pileVersion, version + 1 + 8) << "the filing, then one change per fill kept";
}

// A fill heard under the roll before is dropped once a new roll has been filed.
TEST_F (Pile, AFillOfTheRollBeforeIsDropped)
{
    for (const bool rollBetween : { false, true })
    {
        SCOPED_TRACE (rollBetween ? "rolled before the drain" : "drained at once");
        auto h = sixteenSteps ({ { "fillevery", "1 bar" }, { "filllength", "1 beat" } }, true);
        auto& proc = RampLoop::processorOf (*h);
        h->setTickHook ([] {});
        proc.fileRoll();

        juce::String error;
        ASSERT_TRUE (h->render (3 * 24000 + 6000, error)) << error; // into the bar's last beat: the fill is heard
        if (rollBetween)
            rollAndFile (proc);
        proc.noteFills();

        ASSERT_EQ (proc.pile.size(), rollBetween ? 2u : 1u);
        EXPECT_EQ (proc.pile[0].fills.size(), rollBetween ? 0u : 1u);
        if (rollBetween)
        {
            EXPECT_TRUE (proc.pile[1].fills.empty());
        }
    }
}

//==============================================================================
TEST_F (Pile, PileTextHoldsTheStarredBonesOnly)
{
    QuillmoxProcessor proc (false);
    struct Case { const char* name; std::vector<QuillmoxProcessor::PileEntry> pile; const char* text; };
    const Case cases[] {
        { "a starred bone of two steps with one fill",
          { { { 513, 0 }, true, 7, { { 0.62f, 5.0f, 12345 } } } }, "7:513,0|0.6200/5.00/12345" },
        { "unstarred bones left out, the rest joined by ;",
          { { { 1, 2 }, true, 1, {} }, { { 3, 4 }, false, 2, { { 0.7f, 1.0f, 1 } } }, { { 5 }, true, 3, {} } }, "1:1,2;3:5" },
        { "fixed decimals and the seed unsigned",
          { { { 0 }, true, 4, { { 0.5f, -3.0f, -1 }, { 1.0f, 24.0f, 0 } } } }, "4:0|0.5000/-3.00/4294967295|1.0000/24.00/0" },
        { "nothing starred", { { { 0 }, false, 1, {} } }, "" },
        { "empty", {}, "" },
    };
    for (const auto& c : cases)
    {
        proc.pile = c.pile;
        EXPECT_EQ (proc.pileText(), c.text) << c.name;
    }
}

// Text to pile to text gives the same text, and a live pile survives the trip whole.
TEST_F (Pile, PileTextReadsBackToTheSameText)
{
    const juce::String text = "3:" + stepsText (2) + "|0.6200/5.00/12345|0.9000/-3.00/4294967295;"
                            + "7:" + stepsText (5) + ";"
                            + "12:513,1026,2,3,4,5,6,7,8,9,10,11,12,13,14,1048591|1.0000/-24.00/0";
    {
        auto h = sixteenSteps();
        auto& proc = RampLoop::processorOf (*h);
        const int version = proc.pileVersion;
        proc.restorePile (text);
        EXPECT_EQ (idsOf (proc), (std::vector<int> { 3, 7, 12 }));
        EXPECT_EQ (proc.lastBoneNumberGiven(), 12);
        EXPECT_EQ (proc.pileVersion, version + 1);
        EXPECT_EQ (proc.pileText(), text);
    }

    // Bones filed and starred as the user would, with fills heard.
    juce::String written;
    std::vector<QuillmoxProcessor::PileEntry> kept;
    {
        auto h = sixteenSteps();
        auto& proc = RampLoop::processorOf (*h);
        proc.fileRoll();
        for (int i = 0; i < 3; ++i)
            rollAndFile (proc);
        proc.pile[1].starred = true;
        proc.pile[3].starred = true;
        proc.pile[1].fills = { { 0.8125f, 7.0f, 99 }, { 0.75f, -12.0f, -123456 } };
        written = proc.pileText();
        kept = { proc.pile[1], proc.pile[3] };
    }
    auto h = sixteenSteps();
    auto& proc = RampLoop::processorOf (*h);
    proc.restorePile (written);
    ASSERT_EQ (proc.pile.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (proc.pile[i].id, kept[i].id);
        EXPECT_EQ (proc.pile[i].steps, kept[i].steps);
        ASSERT_EQ (proc.pile[i].fills.size(), kept[i].fills.size());
        for (size_t f = 0; f < kept[i].fills.size(); ++f)
            EXPECT_TRUE (sameFill (proc.pile[i].fills[f], kept[i].fills[f])) << i << " " << f;
    }
    EXPECT_EQ (proc.pileText(), written);
}

// "pile2" and "pile" come from host projects and preset files: whatever they hold, the
// pile gets only bones that fit the loop, slices inside its map, finite fill values
// and numbers that leave room for the next bone.
TEST_F (Pile, PileTextFromOutsideIsCheckedAsItIsRead)
{
    const auto S = stepsText();
    std::vector<int> plainSteps = range (0, 15);
    struct Want { int id; std::vector<int> steps; std::vector<SavedFill> fills; };
    struct Case { const char* name; juce::String text; std::vector<Want> bones; int lastNumber; };

    std::vector<SavedFill> eight;
    juce::String nine;
    for (int i = 1; i <= 9; ++i)
    {
        nine << "|0.5000/0.00/" << i;
        if (i <= 8)
            eight.push_back ({ 0.5f, 0.0f, i });
    }
    std::vector<int> beyondMap = plainSteps;
    beyondMap[0] = 15;                               // slice 300 -> the map's last
    beyondMap[1] = 515;                              // slice 3 reversed, as written
    beyondMap[2] = (int) (0x7ffffe00u | 15u);        // -1: every bit of a word, slice 15
    std::vector<int> oldSteps = plainSteps;
    oldSteps[0] = 515;                               // old slice 3 with reverse in bit 16
    oldSteps[1] = 1 | (3 << 10);                     // old pitch bits 17-18 move to the word's pitch field

    const Case cases[] {
        { "a good entry", "5:" + S + "|0.6200/5.00/12345", { { 5, plainSteps, { { 0.62f, 5.0f, 12345 } } } }, 5 },
        { "fifteen steps for a loop of sixteen", "5:0,1,2,3,4,5,6,7,8,9,10,11,12,13,14", {}, 0 },
        { "no steps at all", "5:;6", {}, 0 },
        { "not a number: nan chaos", "5:" + S + "|nan/1.00/7|0.5000/2.00/8", { { 5, plainSteps, { { 0.5f, 2.0f, 8 } } } }, 5 },
        { "not a number: NaN transpose", "5:" + S + "|0.5/NaN/7", { { 5, plainSteps, {} } }, 5 },
        { "infinite: inf and -inf", "5:" + S + "|inf/1/7|0.5/-inf/7|0.25/1/9", { { 5, plainSteps, { { 0.25f, 1.0f, 9 } } } }, 5 },
        { "infinite: 1e999", "5:" + S + "|1e999/1/7|0.5/1e999/7|0.5/-1e999/7", { { 5, plainSteps, {} } }, 5 },
        { "out of range values clamped", "5:" + S + "|2/30/1|-1/-30/2|1e30/0/3",
          { { 5, plainSteps, { { 1.0f, 24.0f, 1 }, { 0.0f, -24.0f, 2 }, { 1.0f, 0.0f, 3 } } } }, 5 },
        { "two or four parts dropped", "5:" + S + "|0.5/1|0.5/1/2/3||0.5/1/4", { { 5, plainSteps, { { 0.5f, 1.0f, 4 } } } }, 5 },
        { "nine fills keep eight", "5:" + S + nine, { { 5, plainSteps, eight } }, 5 },
        { "seeds keep their low 32 bits", "5:" + S + "|0.5/0/4294967295|0.5/0/4294967296|0.5/0/-1|0.5/0/99999999999999999999",
          { { 5, plainSteps, { { 0.5f, 0.0f, -1 }, { 0.5f, 0.0f, 0 }, { 0.5f, 0.0f, -1 }, { 0.5f, 0.0f, (std::int32_t) 1661992959u } } } }, 5 },
        { "a huge number clamped", "99999999999999999999:" + S, { { QuillmoxProcessor::maxBoneNumber, plainSteps, {} } },
          QuillmoxProcessor::maxBoneNumber },
        { "the largest int clamped", "2147483647:" + S, { { QuillmoxProcessor::maxBoneNumber, plainSteps, {} } },
          QuillmoxProcessor::maxBoneNumber },
        { "a negative number", "-5:" + S, { { 0, plainSteps, {} } }, 0 },
        { "slices beyond the map", "1:300,515,-1,3,4,5,6,7,8,9,10,11,12,13,14,15", { { 1, beyondMap, {} } }, 1 },
        { "the old text", "old:2:65539," + juce::String (1 | (3 << 17)) + ",2,3,4,5,6,7,8,9,10,11,12,13,14,15|0.5/1/2",
          { { 2, oldSteps, { { 0.5f, 1.0f, 2 } } } }, 2 },
        { "empty entries between", ";;4:" + S + ";;8:" + stepsText (1) + ";",
          { { 4, plainSteps, {} }, { 8, [] { std::vector<int> v; for (int i = 0; i < 16; ++i) v.push_back ((i + 1) % 16); return v; }(), {} } }, 8 },
        { "empty", "", {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto h = sixteenSteps();
        auto& proc = RampLoop::processorOf (*h);
        const int version = proc.pileVersion;

        proc.restorePile (c.text);

        EXPECT_EQ (proc.pileVersion, version + 1);
        EXPECT_EQ (proc.lastBoneNumberGiven(), c.lastNumber);
        ASSERT_EQ (proc.pile.size(), c.bones.size());
        for (size_t b = 0; b < c.bones.size(); ++b)
        {
            const auto& got = proc.pile[b];
            const auto& want = c.bones[b];
            EXPECT_TRUE (got.starred);
            EXPECT_EQ (got.id, want.id);
            EXPECT_EQ (got.steps, want.steps);
            ASSERT_EQ (got.fills.size(), want.fills.size());
            for (size_t f = 0; f < want.fills.size(); ++f)
                EXPECT_TRUE (sameFill (got.fills[f], want.fills[f]))
                    << f << ": " << got.fills[f].chaos << "/" << got.fills[f].transpose << "/" << got.fills[f].seed;
        }
    }
}

// The largest number a text may give still leaves the next filing a larger one.
TEST_F (Pile, ARestoredNumberLeavesRoomForTheNextBone)
{
    auto h = sixteenSteps();
    auto& proc = RampLoop::processorOf (*h);
    proc.restorePile ("2147483647:" + stepsText (3));
    proc.fileRoll();
    ASSERT_EQ (proc.pile.size(), 2u);
    EXPECT_EQ (proc.pile[1].id, QuillmoxProcessor::maxBoneNumber + 1);
    EXPECT_EQ (proc.currentBone, QuillmoxProcessor::maxBoneNumber + 1);
    EXPECT_GT (proc.lastBoneNumberGiven(), 0);
}

// With no slice map in use (the loop cleared, its step count left behind) no entry fits.
TEST_F (Pile, WithoutASliceMapNoEntryIsRestored)
{
    QuillmoxProcessor proc (false);
    proc.shuffler.steps.exchange (16);
    proc.restorePile ("5:" + stepsText());
    EXPECT_TRUE (proc.pile.empty());
    EXPECT_EQ (proc.lastBoneNumberGiven(), 0);
}

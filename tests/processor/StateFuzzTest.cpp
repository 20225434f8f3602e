// Any bytes a host hands over as saved state are read safely: thousands of damaged,
// mutated and random blobs, the same ones on every run. Built with the address and
// undefined-behaviour sanitizers (scripts/sanitize) this also shows that no read goes
// past the blob.
#include "StateBlobs.h"
#include "dice/StepFx.h"
#include "dice/FxMask.h"
#include "harness/EditionFixture.h"
#include "loops/LoopFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace StateBlobs;
using namespace LoopFixtures;

namespace
{
    constexpr double rate = 48000.0;

    // Blobs per edition, and the seed of the run: fixed, unless a longer or another run is
    // asked for by hand (QUILLMOX_FUZZ_ROUNDS, QUILLMOX_FUZZ_SEED).
    int fuzzRounds() { return juce::SystemStats::getEnvironmentVariable ("QUILLMOX_FUZZ_ROUNDS", "2000").getIntValue(); }
    // Read as 64 bits and then cut to 32, so a seed above 2147483647, such as 4294967295, still
    // arrives whole.
    std::uint32_t fuzzSeed()
    {
        return (std::uint32_t) juce::SystemStats::getEnvironmentVariable ("QUILLMOX_FUZZ_SEED", "20240613").getLargeIntValue();
    }

    // What any restore, accepted or not, must leave: every value finite and in range.
    void expectSane (const QuillmoxProcessor& p)
    {
        // Parameter values are the normalised ones, so 0 to 1 is the full range whatever the
        // parameter's own units are.
        const auto checkSet = [] (const juce::AudioProcessor& owner)
        {
            for (auto* param : owner.getParameters())
            {
                const float v = param->getValue();
                EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << param->getName (20) << " " << v;
            }
        };
        checkSet (p);
        if (p.hiddenSet != nullptr)
            checkSet (*p.hiddenSet);

        EXPECT_TRUE (std::isfinite (p.uiScale));
        EXPECT_GE (p.captureBars, 0);
        EXPECT_LE (p.captureBars, 8);

        const auto& s = p.shuffler;
        const int steps = s.steps.load();
        // A fatal check in this helper leaves only the helper; the fuzz loop asks HasFailure after
        // each round and ends the test there.
        ASSERT_GE (steps, 0);
        ASSERT_LE (steps, Shuffler::maxSteps);
        for (int i = 0; i < Shuffler::maxSteps; ++i)
        {
            // Pattern entries past the step count are not checked, but the other arrays are held
            // to their limits over their full length.
            if (i < steps)
            {
                EXPECT_GE (s.pattern[0][i].load(), 0);
                EXPECT_LT (s.pattern[0][i].load(), steps);
            }
            EXPECT_EQ (s.stepFx[i].load() & ~StepFx::allBits, 0);
            EXPECT_LE (std::abs (s.slicePitch[i].load()), 12);
            EXPECT_GE (s.sliceDb[i].load(), -24);
            EXPECT_LE (s.sliceDb[i].load(), 12);
            EXPECT_EQ ((s.sliceNever[i].load() | s.sliceAlways[i].load()) & ~FxMask::all, 0);
        }

        const auto slices = slicesOf (p);
        for (const auto& bone : p.pile)
        {
            EXPECT_LE (bone.fills.size(), (size_t) QuillmoxProcessor::maxBoneFills);
            for (const auto& f : bone.fills)
            {
                EXPECT_TRUE (std::isfinite (f.chaos) && f.chaos >= 0.0f && f.chaos <= 1.0f);
                EXPECT_TRUE (std::isfinite (f.transpose) && std::abs (f.transpose) <= 24.0f);
            }
            // A bone's steps name slices, so a pile with bones in it needs a map to be checked
            // against.
            ASSERT_NE (slices, nullptr);
            for (const int w : bone.steps)
                EXPECT_LT (StepFx::sliceOfPacked (w), slices->size());
        }

        if (const auto loop = loopOf (p))
        {
            ASSERT_NE (slices, nullptr);
            EXPECT_GE (loop->beats, 1);
            EXPECT_GE (loop->regionStart, 0);
            EXPECT_LT (loop->regionStart, loop->regionEnd);
            EXPECT_GT (loop->audio.getNumSamples(), 0);
            // Ties the map to the shuffler: with a loop loaded, one step per slice, which makes
            // the pattern check above a check against the map too.
            EXPECT_EQ (slices->size(), steps);
        }
    }

    // Everything a rejected blob must leave as it was.
    struct Snapshot
    {
        // The saved text covers whatever the state holds, but reloading the same loop could give
        // equal text. The pointers catch that: as they share ownership, the old objects stay alive
        // and a new one cannot turn up at the same address.
        explicit Snapshot (QuillmoxProcessor& p)
            : text (textOf (save (p))), shown (p.shownMessage), loop (loopOf (p)), slices (slicesOf (p)),
              rolls (p.shuffler.rollCount.load())
        {
        }

        void expectUnchanged (QuillmoxProcessor& p) const
        {
            EXPECT_EQ (textOf (save (p)), text);
            EXPECT_EQ (p.shownMessage, shown);
            EXPECT_EQ (loopOf (p), loop);
            EXPECT_EQ (slicesOf (p), slices);
            EXPECT_EQ (p.shuffler.rollCount.load(), rolls);
        }

        std::string text;
        juce::String shown;
        std::shared_ptr<const LoopData> loop;
        std::shared_ptr<const SliceMap> slices;
        int rolls;
    };

    // Texts that have broken readers before: numbers past every limit, non-numbers,
    // separators, references to things that are not loops.
    const std::vector<juce::String>& nastyTexts()
    {
        // Some follow the shape of the program's own texts with values out of place, others are
        // far too long: the repeated "0," alone makes 3000 entries. The last holds characters of
        // two, three and four UTF-8 bytes.
        static const std::vector<juce::String> texts {
            "", " ", "nan", "-nan", "inf", "-inf", "1e999", "-1e999", "1e39", "NaN", "0", "-1", "1", "2147483647",
            "2147483648", "-2147483648", "-2147483649", "4294967295", "99999999999999999999999", "0x10", "1.5", "-0.0",
            "3 apples", "|", "||||||||", ":", ",", ";", "/", "16|", "256|0,1,2", "8|300:5,1:2:3:4", "0:1,2,3|nan/nan/nan",
            "1:0,0,0,0|1/2|3/4/5/6|0.5/30/7", "starter:", "starter:-2147483648", "starter:99999999999",
            "starter:../../etc", "/dev/zero", "/dev/stdin", "/", ".", "..", "~", "relative.wav", "C:\\Loops\\a.wav",
            juce::String::repeatedString ("9", 5000), juce::String::repeatedString ("0,", 3000),
            juce::String::repeatedString ("1:2:3,", 2000), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb2")),
        };
        return texts;
    }

    juce::String randomText (std::mt19937& random)
    {
        // The letters are enough to spell nan, inf, exponents and hex prefixes among the digits
        // and separators. The array's closing zero is left out of the draw by the minus one.
        static const char alphabet[] = "0123456789-+.:|,;/ eE\txnaif";
        juce::String t;
        const int n = (int) (random() % 60);
        for (int i = 0; i < n; ++i)
            t += juce::String::charToString ((juce::juce_wchar) alphabet[random() % (sizeof (alphabet) - 1)]);
        return t;
    }

    // The blob's length field (little-endian, after the magic) set to the given value.
    void setLength (juce::MemoryBlock& blob, std::uint32_t length)
    {
        // Below 8 bytes there is no whole length field to write. Otherwise bytes 4 to 7 are set,
        // lowest first: 300 becomes 2C 01 00 00.
        if (blob.getSize() < 8)
            return;
        auto* b = static_cast<unsigned char*> (blob.getData());
        for (int i = 0; i < 4; ++i)
            b[4 + i] = (unsigned char) (length >> (8 * i));
    }

    juce::MemoryBlock randomBytes (std::mt19937& random, size_t size, bool withHeader)
    {
        juce::MemoryBlock blob (size);
        auto* b = static_cast<unsigned char*> (blob.getData());
        for (size_t i = 0; i < size; ++i)
            b[i] = (unsigned char) random();
        if (withHeader && size >= 8)
        {
            std::memcpy (b, "VC2!", 4);
            // The length claims all the bytes after the header, or one or two fewer: 12, 11 or 10
            // for a size of 20. The min keeps it from going below zero, so at size 8 it can only
            // be 0.
            setLength (blob, (std::uint32_t) (size - 8 - random() % std::min<size_t> (size - 7, 3)));
        }
        return blob;
    }

    // A state with some of its values swapped for nasty or random texts, some removed,
    // and now and then a child added, the root renamed or the hidden child emptied.
    juce::MemoryBlock mutatedTree (const juce::ValueTree& source, std::mt19937& random)
    {
        // A ValueTree is a handle to shared data, so without the copy the changes would stay in
        // the seed tree and pile up over the rounds.
        auto tree = source.createCopy();
        const auto& nasty = nastyTexts();
        const auto mutate = [&] (juce::ValueTree t)
        {
            // Runs backwards because removing a property moves the later ones down.
            for (int i = t.getNumProperties(); --i >= 0;)
            {
                const auto name = t.getPropertyName (i);
                // Per property: one in six turns nasty, one in six random, one in eighteen is
                // removed and the rest stay, so that much of the state still reads as valid and
                // the damage gets past the first checks.
                switch (random() % 6)
                {
                    case 0: t.setProperty (name, nasty[random() % nasty.size()], nullptr); break;
                    case 1: t.setProperty (name, randomText (random), nullptr); break;
                    case 2: if (random() % 3 == 0) t.removeProperty (name, nullptr); break;
                    default: break;
                }
            }
        };
        mutate (tree);
        for (auto child : tree)
            if (random() % 3 == 0)
                mutate (child);

        switch (random() % 8)
        {
            case 0: tree.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "chaos", nullptr)
                                          .setProperty ("value", nasty[random() % nasty.size()], nullptr), nullptr); break;
            case 1: if (auto hidden = tree.getChildWithName ("LITEHIDDEN"); hidden.isValid()) hidden.removeAllChildren (nullptr); break;
            // When the state already has such a child, this leaves two of the same name.
            case 2: tree.appendChild (juce::ValueTree ("LITEHIDDEN"), nullptr); break;
            case 3: tree.setProperty ("loop", nasty[random() % nasty.size()], nullptr); break;
            default: break;
        }

        auto xml = tree.createXml();
        // The wrapping stays correct here; only the root's name is off, by case or by one letter.
        if (random() % 10 == 0)
            xml->setTagName (random() % 2 == 0 ? "quillmox" : "QUILLMOXX");
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        return blob;
    }

    // Damage at the byte level: bits flipped, bytes overwritten with XML's own
    // characters or broken UTF-8, the text cut short with its length made to match.
    juce::MemoryBlock damaged (const juce::MemoryBlock& source, std::mt19937& random)
    {
        juce::MemoryBlock blob (source);
        auto* b = static_cast<unsigned char*> (blob.getData());
        const size_t n = blob.getSize();
        static const unsigned char special[] = { '<', '>', '/', '"', '\'', '&', '=', '!', '?', 0, 0xC3, 0xE2, 0xF0, 0xFF, 0x80 };
        const int edits = 1 + (int) (random() % 8);
        for (int e = 0; e < edits; ++e)
        {
            // Drawn over the whole blob, so the magic and the length field can be hit as well as
            // the text. The source must not be empty, and the cut below needs more than 8 bytes.
            const size_t at = random() % n;
            if (random() % 2 == 0)
                b[at] ^= (unsigned char) (1u << (random() % 8));
            else
                b[at] = special[random() % sizeof (special)];
        }
        if (random() % 3 == 0)
        {
            // Keeps between 9 bytes, the header and one more, and the full size. With 100 kept,
            // the length becomes 91, leaving the last byte outside the text, or 92, counting it
            // in. The pointer b is not used after setSize, which may move the data.
            const size_t keep = 9 + random() % (n - 8);
            blob.setSize (keep);
            setLength (blob, (std::uint32_t) (keep - 9 + random() % 2));
        }
        return blob;
    }
}

class StateFuzz : public EditionFixture
{
protected:
    StarterFolder starters;
    TempFolder dir;
};

TEST_F (StateFuzz, AnyBlobIsReadSafely)
{
    const auto file = dir / "Kit.wav";
    ASSERT_TRUE (writeWav (file, drumLoop (backBeat(), 2.0, rate), rate));

    // The seeds: states of both editions with a file loop, a region, a starter loop, edits
    // and a starred bone with fills, and one without a loop.
    std::vector<juce::MemoryBlock> seeds;
    // Each edition adds three states: empty, file loop with edits, and starter loop. Both editions
    // are later fed all six, so each also reads what the other saved.
    for (bool lite : { false, true })
    {
        QuillmoxProcessor p (lite);
        seeds.push_back (save (p));
        ASSERT_TRUE (p.loadFile (file));
        p.setRegion (1200, 90000);
        p.toggleLock (2);
        p.toggleMute (3);
        p.setSliceDb (1, -9);
        p.setSlicePitch (4, 7);
        p.setSliceFx (0, FxMask::delay, FxMask::pan);
        p.timerCallback();
        // The star and the fills go on the last bone, and back() on an empty pile would be
        // undefined.
        ASSERT_FALSE (p.pile.empty());
        p.pile.back().starred = true;
        // A chaos of 1 and a transpose of -24 sit right on the limits that expectSane allows.
        p.pile.back().fills = { { 0.5f, 3.0f, 17 }, { 1.0f, -24.0f, -1 } };
        p.folder = dir.get();
        p.uiScale = 1.2;
        seeds.push_back (save (p));
        p.loadStarter (4);
        seeds.push_back (save (p));
    }
    std::vector<juce::ValueTree> seedTrees;
    for (const auto& s : seeds)
        seedTrees.push_back (treeOf (s));

    // One generator runs on from the full edition into LITE. A higher round count therefore keeps
    // the full edition's earlier blobs as they were but changes the ones LITE gets.
    std::mt19937 random (fuzzSeed());
    const int rounds = fuzzRounds();
    for (bool lite : { false, true })
    {
        SCOPED_TRACE (lite ? "LITE" : "full");
        // One processor takes all the rounds, so a blob lands on whatever the accepted ones before
        // it left behind.
        QuillmoxProcessor p (lite);
        double now = 1000.0;
        // Time stands still unless the loop moves it, which keeps the timer's work the same on
        // every run.
        p.clockForTests = [&now] { return now; };

        for (int round = 0; round < rounds; ++round)
        {
            SCOPED_TRACE (round);
            const auto& seed = seeds[random() % seeds.size()];
            const auto& seedTree = seedTrees[random() % seedTrees.size()];
            juce::MemoryBlock blob;
            bool refused = false; // a blob the reader must turn away whole

            switch (random() % 10)
            {
                // Damaged and mutated blobs may still be readable, so refused stays false and only
                // a sane result is asked for.
                case 0: case 1: case 2: blob = damaged (seed, random); break;
                case 3: case 4: case 5: blob = mutatedTree (seedTree, random); break;
                case 6:
                {
                    // The length field anywhere but where it matches.
                    const auto size = (std::uint32_t) seed.getSize();
                    // For a seed of 1000 bytes the matching length is 991, while these give 0,
                    // 993, 1000 and three huge values, the last two negative when read as a signed
                    // int.
                    const std::uint32_t lengths[] = { 0, size - 7, size, 0x7fffffff, 0x80000000u, 0xffffffffu };
                    blob = seed;
                    setLength (blob, lengths[random() % 6]);
                    refused = true;
                    break;
                }
                case 7:
                {
                    blob = seed;
                    // Leaves 0 to 8 bytes, too few for the header and the closing zero.
                    blob.setSize (random() % std::min<size_t> (seed.getSize(), 9));
                    refused = true;
                    break;
                }
                case 8:
                {
                    blob = randomBytes (random, random() % 600, false);
                    // Random bytes could start with the magic by chance, and then nothing is
                    // claimed. The size is tested first so that memcmp does not read past a short
                    // blob.
                    refused = blob.getSize() < 4 || std::memcmp (blob.getData(), "VC2!", 4) != 0;
                    break;
                }
                default: blob = randomBytes (random, 8 + random() % 600, true); break;
            }

            // Taken afresh each round, since an accepted blob changes what the next refused one
            // has to leave alone.
            const Snapshot before (p);
            p.setStateInformation (blob.getData(), (int) blob.getSize());
            EXPECT_TRUE (p.loading);
            if (refused)
                before.expectUnchanged (p);
            expectSane (p);

            if (round % 7 == 0)
            {
                // The timer runs after several restores rather than after each, so work they put
                // off meets the state of the latest one.
                now += 500.0;
                p.timerCallback();
                expectSane (p);
            }

            // What this build saves, it reads back to the same bytes.
            if (round % 97 == 0)
            {
                const auto saved = save (p);
                QuillmoxProcessor fresh (lite);
                restore (fresh, saved);
                const auto again = textOf (save (fresh)), first = textOf (saved);
                // Finds the first differing character so that the message shows 200 characters
                // from 40 before it. A difference at 1000 prints from 960, one at 30 from the
                // start.
                const auto at = std::mismatch (again.begin(), again.end(), first.begin(), first.end()).first - again.begin();
                EXPECT_EQ (again, first) << "differs from " << first.substr ((size_t) std::max<std::ptrdiff_t> (0, at - 40), 200)
                                         << "\n  saved again " << again.substr ((size_t) std::max<std::ptrdiff_t> (0, at - 40), 200);
            }
            // Stops at the first bad blob and prints it whole, so it can be replayed without
            // running the rounds before it.
            if (testing::Test::HasFailure())
                FAIL() << "blob: " << blob.toBase64Encoding();
        }
    }
}

// Blobs far bigger than any state, or nesting deeper than any: refused whole, at once.
TEST_F (StateFuzz, HugeAndDeepBlobsAreRefused)
{
    QuillmoxProcessor p (false);
    // A value to recognise: the many-tags text below sets chaos to 10, so even one of its entries
    // getting through would show.
    p.setPlain ("chaos", 61.0f);
    const Snapshot before (p);

    // Wraps by hand because fromXml has to parse the text first, and these are not all parseable.
    // Written lowest byte first, the integer gives the same "VC2!" that randomBytes uses.
    const auto wrap = [] (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    // Tags that are opened 200000 times and never closed: a reader that calls itself per level
    // would run out of stack.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<QUILLMOX>";
    std::string huge = "<QUILLMOX pattern=\"" + std::string (17u << 20, '7') + "\"/>";
    // The entity names itself twice, so expanding it would double the work at each pass without
    // end.
    std::string entities = "<!DOCTYPE QUILLMOX [<!ENTITY a \"&a;&a;\">]><QUILLMOX loop=\"&a;\"/>";
    // Well-formed, flat and only about 18 KB, so neither size nor depth can be what gets this one
    // refused.
    std::string manyTags = "<QUILLMOX>";
    for (int i = 0; i < 600; ++i)
        manyTags += "<PARAM id=\"chaos\" value=\"10\"/>";
    manyTags += "</QUILLMOX>";

    for (const auto* text : { &deep, &huge, &entities, &manyTags })
    {
        const auto blob = wrap (*text);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        before.expectUnchanged (p);
    }
    EXPECT_FLOAT_EQ (p.raw ("chaos")->load(), 61.0f);

    // A text cut inside a multi-byte character at its very end is read without running
    // past it, and so is one whose bytes are no UTF-8 at all.
    for (const std::string& text : { std::string ("<QUILLMOX folder=\"\xc3\"/>\xc3"), std::string ("<QUILLMOX chaos=\"\xff\xfe\xf0\x9f\"/>\xf0") })
    {
        auto blob = wrap (text);
        // The header's length still matches what is left, but the text now ends on a lead byte,
        // \xc3 or \xf0, that promises one or three more. A decoder that trusted it would read
        // beyond the blob.
        blob.setSize (blob.getSize() - 1); // no closing zero either
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        expectSane (p);
    }
}

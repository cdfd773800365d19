// Tavik Demo Gain: the small real VST3 effect that the demo's "Velvet Reverb" package
// carries, so a VST3 host can load what the hub installed. One parameter, a gain.

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
class DemoGainProcessor : public juce::AudioProcessor
{
public:
    DemoGainProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // addParameter hands ownership to the AudioProcessor; the raw pointer is kept only for
        // reading and setting the value. The range is 0 to 2, and the default 1 leaves the signal
        // unchanged.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 2.0f, 1.0f));
    }

    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    // applyGain scales every channel and sample of the block by the current value, e.g. 0.5 halves
    // the amplitude.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (gain->get()); }

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void getStateInformation (juce::MemoryBlock& data) override
    {
        // The whole state is the one float, 4 bytes, appended to the block.
        juce::MemoryOutputStream (data, true).writeFloat (gain->get());
    }

    void setStateInformation (const void* data, int size) override
    {
        // Blobs shorter than a float are ignored, and the gain keeps its value. Any bytes after
        // the first four are not read.
        if (size >= (int) sizeof (float))
            *gain = juce::MemoryInputStream (data, (size_t) size, false).readFloat();
    }

private:
    juce::AudioParameterFloat* gain = nullptr;
};
} // namespace

// The JUCE plugin wrapper calls this factory to create each instance the host asks for.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DemoGainProcessor();
}

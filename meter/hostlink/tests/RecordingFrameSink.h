#pragma once
// A frame sink that keeps what the frame parser gives it: posted commands and error replies.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "meter/hostlink/PcFrameParser.h"

struct RecordingFrameSink : PcFrameSink {
    struct Reply {
        std::uint32_t destination;
        std::string text;
    };
    struct Post {
        std::unique_ptr<FromPcCommsModule::Message> message;
        std::uint32_t source;
    };
    std::vector<Reply> replies;
    std::vector<Post> posts;

    void post(std::unique_ptr<FromPcCommsModule::Message> message, std::uint32_t source) override {
        posts.push_back({std::move(message), source});
    }
    void sendReply(std::uint32_t destination, const std::string& text) override {
        replies.push_back({destination, text});
    }

    // Feeds one frame.
    void frame(const std::string& bytes, std::uint32_t source = 1) {
        processFrame(*this, source, bytes.data(), bytes.size());
    }
    // The one command posted, as class C (null when something else happened).
    template <class C>
    const C* only() const {
        if (posts.size() != 1 || !replies.empty()) {
            return nullptr;
        }
        return dynamic_cast<const C*>(posts.front().message.get());
    }
};

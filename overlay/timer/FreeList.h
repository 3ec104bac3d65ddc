// The pool of timer nodes.
#pragma once

#include <cstdint>

#include "timer/TimerNode.h"

namespace VYNFramework {

// Abstract pool of timer nodes.
class VYN_Free_List {
public:
    virtual ~VYN_Free_List() = default;
    // Takes a node back.
    virtual void put_node(VYN_Timer_Node_T* node) = 0;
    // A free node, or null when none can be had. Its fields are stale: the user fills them.
    virtual VYN_Timer_Node_T* get_node() = 0;
    virtual int node_count() const = 0;
    virtual void set_node_count(int count) = 0;
};

// A pool that grows by `increment` whenever it falls to its low-water mark and deletes nodes
// returned beyond its high-water mark (pooled mode); a plain list neither grows nor deletes.
// Not synchronised: its owner (the timer queue) uses it under the queue lock only.
class VYN_Locked_Free_List : public VYN_Free_List {
public:
    enum Mode { POOLED = 1, PLAIN = 2 };

    VYN_Locked_Free_List(int mode, int preallocate, uint32_t low_water, uint32_t high_water,
                         int increment);
    ~VYN_Locked_Free_List() override;
    VYN_Locked_Free_List(const VYN_Locked_Free_List&) = delete;
    VYN_Locked_Free_List& operator=(const VYN_Locked_Free_List&) = delete;

    void put_node(VYN_Timer_Node_T* node) override;
    VYN_Timer_Node_T* get_node() override;
    int node_count() const override { return m_count; }
    void set_node_count(int count) override;

    // Adds `n` new nodes; false when memory runs out (the nodes made so far stay).
    bool grow(int n);
    // Deletes up to `n` nodes.
    void shrink(int n);

private:
    int m_mode;
    VYN_Timer_Node_T* m_head = nullptr;
    uint32_t m_low_water;
    uint32_t m_high_water;
    int m_increment;
    int m_count = 0;
};

}  // namespace VYNFramework

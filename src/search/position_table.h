// The graph of positions that the search grows and the game walks through. Every position
// is stored once, as a SearchNode; a position reached by two move orders is one node with
// two parents.
//
// The table is a cache: what a search finds depends on the position and the depth alone,
// and the table only saves the work of building and evaluating positions met before (a node
// keeps its evaluation apart from the value the last search backed up into it). What it
// keeps is what the game can still reach.
//
// A node's life. It is created by nodeFor, or by expand, which keys each successor first and
// gives it node storage only if the map has no node of that position yet; it gets its
// evaluation then, and never moves while it lives, so child entries hold its address. It is
// shared: refCount counts the child entries that name it, plus one while it is the current
// node. While a search runs nothing is freed. A move counts the successor, makes it current
// and drops the old current node's count: a node whose count reaches 0 is released with
// everything that only it kept alive, which is what the game can no longer reach. A node
// created by nodeFor that nothing names stays until the table goes. Positions recur only
// after four plies, and no chain of links below the current node is that long, so the links
// never form a cycle that a release would miss. The prefetches are hints that change
// nothing: expansion keys all successors before it looks any up, which is right because two
// legal moves of one position never lead to the same position; the release reads a queued
// node's cache line ahead, which holds every field it reads (see SearchNode), and a
// queued node and its children are still alive when their turn comes, since a node is freed
// only when the queue reaches it and a child is named by it until then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/game_state.h"
#include "search/node_pool.h"
#include "search/position_map.h"
#include "search/search_node.h"

namespace kestrow {

class PositionTable {
  public:
    // Free node storage a table keeps beyond what its last search created: more than the
    // tables of ordinary middlegames grow to (262,144 nodes), so that their games never pay
    // for a trim.
    static constexpr std::size_t SPARE_FREE_BYTES = std::size_t{16} << 20;

    // A table holding the root's node as its current node.
    explicit PositionTable(const GameState& root);
    ~PositionTable();
    PositionTable(const PositionTable&) = delete;
    PositionTable& operator=(const PositionTable&) = delete;

    // The node of the position, created (and evaluated) when missing, with refCount 0.
    SearchNode& nodeFor(const GameState& position);
    // The node of the position, or none; never creates.
    SearchNode* findNode(const Position& position) const;
    // Plays a legal move from the current node: the successor's node becomes current and
    // whatever the game can no longer reach is freed.
    SearchNode& applyMove(const Move& move);
    // nodeFor of the position after `move` from `parent`.
    SearchNode& successorNode(const SearchNode& parent, const Move& move);
    // Gives the node one child per legal move, once.
    void expand(SearchNode& node);
    // Takes node storage, with its pages, and map room for `nodes` positions now, as far as
    // memory allows (none of it is needed): the first search then neither waits for fresh
    // pages nor grows the map's buckets as it goes.
    void reserve(std::size_t nodes);

    SearchNode& current() const { return *current_; }
    const PositionMap& positions() const { return positions_; }

    // Nodes created since the table was built (for benchmarks).
    std::uint64_t nodesCreated() const { return nodesCreated_; }
    std::uint64_t nodesExpanded() const { return nodesExpanded_; }
    // Bytes of the blocks that hold the nodes, live and free.
    std::size_t nodeStorageBytes() const { return pool_.bytesReserved(); }
    // Heap bytes held by the table: nodes, child entries and the map.
    std::size_t bytesUsed() const;

  private:
    // A new node of the position, which the map does not hold yet, stored with its
    // evaluation.
    SearchNode& insert(const PackedPosition& packed, const PositionKey& key, Score evaluation);
    // The same, where `miss` is the map's probe that did not find it: the expansion's own,
    // so that the map's insertion, with one caller, is built into it (nodeFor taking this
    // one too measured 2.5 % more instructions over a game).
    SearchNode& insert(const PackedPosition& packed, const PositionKey& key, Score evaluation,
                       const PositionMap::Probe& miss);
    // Drops one count of the node, and frees it and every node this leaves unnamed.
    void dropCount(SearchNode* node);
    void keepRoomForNextSearch();

    NodePool pool_;
    PositionMap positions_;
    SearchNode* current_;
    // The nodes that a release has still to free; kept so that its storage is reused.
    std::vector<SearchNode*> releaseQueue_;
    std::uint64_t nodesCreated_ = 0;
    std::uint64_t nodesExpanded_ = 0;
    std::uint64_t nodesCreatedAtLastMove_ = 0;
};

}  // namespace kestrow

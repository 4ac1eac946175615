#!/usr/bin/env python3
"""Writes a synthetic ChatGPT export (a conversations.json array) of about SIZE_MB
megabytes, in the shapes real exports have: mapping nodes with metadata, hidden system
roots, branches from edits, Code Interpreter turns, multimodal parts, ASCII-escaped
non-Latin text. Streamed to disk, so the generator itself stays small.

usage: generate_chatgpt_export.py OUT.json [SIZE_MB]
"""
import json
import random
import sys
import uuid

WORDS = ("the of memory export stream parser conversation database index query model "
         "token thread branch answer question search result value function return error "
         "handle buffer archive entry shard batch commit transaction kill resume vector "
         "embedding summary title prompt assistant user tool code output image file").split()
WORLD = ["日本語のテキスト", "中文文本示例", "émoji 😀 ok", "naïve café", "Ελληνικά"]


def text(rng, lo, hi):
    n = rng.randint(lo, hi)
    out = []
    size = 0
    while size < n:
        w = rng.choice(WORDS) if rng.random() > 0.02 else rng.choice(WORLD)
        out.append(w)
        size += len(w) + 1
    return " ".join(out)


def node(nid, parent, role, content, t, rng, **meta):
    message = None
    if role is not None:
        message = {
            "id": nid,
            "author": {"role": role, "name": None, "metadata": {}},
            "create_time": t,
            "update_time": None,
            "content": content,
            "status": "finished_successfully",
            "end_turn": role == "assistant",
            "weight": 1.0,
            "metadata": dict({"request_id": uuid.UUID(int=rng.getrandbits(128)).hex,
                              "message_type": None, "model_slug": "gpt-4o",
                              "default_model_slug": "gpt-4o", "parent_id": parent,
                              "citations": [], "content_references": []}, **meta),
            "recipient": "all",
            "channel": None,
        }
    return {"id": nid, "message": message, "parent": parent}


def conversation(rng, index):
    cid = str(uuid.UUID(int=rng.getrandbits(128)))
    t = 1.69e9 + index * 600.0
    mapping = {}
    root = str(uuid.UUID(int=rng.getrandbits(128)))
    mapping[root] = node(root, None, None, None, None, rng)
    sys_id = str(uuid.UUID(int=rng.getrandbits(128)))
    mapping[sys_id] = node(sys_id, root, "system", {"content_type": "text", "parts": [""]}, None,
                           rng, is_visually_hidden_from_conversation=True)
    parent = sys_id
    for turn in range(rng.randint(2, 30)):
        t += 30
        uid = str(uuid.UUID(int=rng.getrandbits(128)))
        if rng.random() < 0.05:
            content = {"content_type": "multimodal_text", "parts": [
                {"content_type": "image_asset_pointer",
                 "asset_pointer": "file-service://file-" + uid[:12], "size_bytes": 1000,
                 "width": 512, "height": 512}, text(rng, 20, 200)]}
        else:
            content = {"content_type": "text", "parts": [text(rng, 20, 600)]}
        mapping[uid] = node(uid, parent, "user", content, t, rng)
        if rng.random() < 0.1:  # a regenerated answer left on a side branch
            side = str(uuid.UUID(int=rng.getrandbits(128)))
            mapping[side] = node(side, uid, "assistant",
                                 {"content_type": "text", "parts": [text(rng, 100, 1500)]},
                                 t + 5, rng)
        parent = uid
        if rng.random() < 0.1:  # Code Interpreter
            code_id = str(uuid.UUID(int=rng.getrandbits(128)))
            mapping[code_id] = node(code_id, parent, "assistant",
                                    {"content_type": "code", "language": "python",
                                     "text": text(rng, 50, 400)}, t + 10, rng)
            out_id = str(uuid.UUID(int=rng.getrandbits(128)))
            mapping[out_id] = node(out_id, code_id, "tool",
                                   {"content_type": "execution_output",
                                    "text": text(rng, 10, 200)}, t + 12, rng)
            parent = out_id
        aid = str(uuid.UUID(int=rng.getrandbits(128)))
        mapping[aid] = node(aid, parent, "assistant",
                            {"content_type": "text", "parts": [text(rng, 100, 2500)]}, t + 20, rng)
        parent = aid
    return {"title": text(rng, 10, 40), "create_time": 1.69e9 + index * 600.0,
            "update_time": t, "mapping": mapping, "moderation_results": [],
            "current_node": parent, "plugin_ids": None, "conversation_id": cid,
            "conversation_template_id": None, "gizmo_id": None, "is_archived": False,
            "safe_urls": [], "default_model_slug": "gpt-4o", "id": cid}


def main():
    out = sys.argv[1]
    target = int(sys.argv[2] if len(sys.argv) > 2 else 1024) << 20
    rng = random.Random(42)
    written = 0
    with open(out, "w", encoding="ascii") as f:
        f.write("[")
        i = 0
        while written < target:
            piece = ("" if i == 0 else ", ") + json.dumps(conversation(rng, i))
            f.write(piece)
            written += len(piece)
            i += 1
        f.write("]")
    print(f"{out}: {i} conversations, {written >> 20} MB", file=sys.stderr)


if __name__ == "__main__":
    main()

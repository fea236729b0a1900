#!/usr/bin/env python3
"""Writes the tiny ONNX networks the embedding tests and the Learn benchmark load.

embedding.onnx         input "image" 1x3x224x224, output "embedding" 1x8: an 8x8 stride-8
                       convolution, ReLU, global average pooling.
misnamed-output.onnx   the same network with its output named "features".
embedding-red.txt      the 8 values embedding.onnx gives for a pure red input (1, 0, 0), one per
                       line, so that the tests can check the input's layout and scale.

The weights are a fixed formula: nothing is downloaded or trained.
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

CHANNELS = 8
KERNEL = 8


def weights():
    w = np.array([np.sin(0.37 * i + 0.11) for i in range(CHANNELS * 3 * KERNEL * KERNEL)], dtype=np.float32)
    w = w.reshape(CHANNELS, 3, KERNEL, KERNEL) * np.float32(0.05)
    b = np.array([0.01 * i for i in range(CHANNELS)], dtype=np.float32)
    return w, b


def network(output_name):
    w, b = weights()
    nodes = [
        helper.make_node("Conv", ["image", "w", "b"], ["conv"], kernel_shape=[KERNEL, KERNEL], strides=[KERNEL, KERNEL]),
        helper.make_node("Relu", ["conv"], ["relu"]),
        helper.make_node("GlobalAveragePool", ["relu"], ["pool"]),
        helper.make_node("Flatten", ["pool"], [output_name], axis=1),
    ]
    graph = helper.make_graph(
        nodes, "tiny_embedding",
        [helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 3, 224, 224])],
        [helper.make_tensor_value_info(output_name, TensorProto.FLOAT, [1, CHANNELS])],
        [numpy_helper.from_array(w, "w"), numpy_helper.from_array(b, "b")])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)], producer_name="tavrin-tests")
    model.ir_version = 7
    onnx.checker.check_model(model)
    return model


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    onnx.save(network("embedding"), os.path.join(folder, "embedding.onnx"))
    onnx.save(network("features"), os.path.join(folder, "misnamed-output.onnx"))
    w, b = weights()
    red = np.maximum(w[:, 0, :, :].sum(axis=(1, 2)) + b, 0)
    with open(os.path.join(folder, "embedding-red.txt"), "w") as out:
        out.write("".join("%.9g\n" % v for v in red))


if __name__ == "__main__":
    main()
